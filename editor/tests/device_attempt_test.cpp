// The binary-then-ASCII link of the key and serial-number dialogs against the terminal simulator
// on a pseudo-terminal, playing a terminal or a PIN pad. The engine's clock runs four times
// faster, so the binary probes a PIN pad leaves unanswered end sooner.
#include "editor/device/device_attempt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "editor/model/app_exception.h"
#include "editor/device/device_session.h"
#include "editor/form/korvel_form.h"
#include "editor/form/main_window_shell.h"
#include "editor/tests/support/recording_view.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"
#include "terminal/terminal_link_error.h"
#include "terminal/tests/support/scaled_clock.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

// ConnectBinaryThenAscii gets this text as an argument and throws it when both attempts fail, so
// the failure test compares e.what() with this same constant.
const char kNoAnswer[] = "Пин-пад не отвечает!";
// waitCursor shows up in the recording view as "wait on" and "wait off"; suppressPump is the value
// SuppressMessagePump takes while the session lives.
const TDeviceSessionOptions kDialogSession{.waitCursor = true, .suppressPump = 1};

class DeviceAttemptTest : public ::testing::Test {
  protected:
    DeviceAttemptTest() {
        // The port number, the form pointer and the pump flag are globals shared with other tests,
        // so the destructor puts them back. Port 9 belongs with the COM9 variable that Start sets.
        savedPort_ = ComPortNumber;
        ComPortNumber = 9;
        KorvelForm = &form_;
        form_.View = &view_;
        SuppressMessagePump = 0;
    }
    ~DeviceAttemptTest() override {
        // Connector is null when a test never got as far as connecting. The port is closed here
        // while the simulator at its other end still exists, as the members go only after this
        // body.
        if (pad_.Connector) {
            pad_.Connector->Close();
        }
        KorvelForm = nullptr;
        ComPortNumber = savedPort_;
        unsetenv("COM9");
        SuppressMessagePump = 0;
    }
    // Has to run before a connect: it makes a fresh simulator with an empty log and points COM9 at
    // its pseudo-terminal. A second call in the same test replaces the simulator and the path
    // together.
    void Start(TerminalSimulator::Personality personality, uint32_t speed = 9600) {
        TerminalSimulator::Options options;
        options.personality = personality;
        options.speed = speed;
        sim_ = std::make_unique<TerminalSimulator>(options);
        setenv("COM9", sim_->SlavePath().c_str(), 1);
    }
    bool LinkOpen() const {
        return pad_.Connector && pad_.Connector->GetState() == TComConnector::kStateOpen;
    }
    // Requests the simulator answered in the binary framing.
    int AnsweredBinary() {
        int n = 0;
        for (const auto& r : sim_->Log()) {
            // An ASCII request is logged with its text, such as "72", so an answered entry with an
            // empty text counts as a binary one.
            n += r.answered && r.text.empty() ? 1 : 0;
        }
        return n;
    }

    // Declared first, so the faster clock is set up before the simulator and the pad and outlasts
    // them both.
    ScaledClock clock_{4};
    std::unique_ptr<TerminalSimulator> sim_;
    TKorvelForm form_;
    TRecordingView view_;
    TSmartPad pad_;
    int savedPort_ = 1;
};

TEST_F(DeviceAttemptTest, ATerminalAnswersInBinaryModeAtTheChosenSpeed) {
    // The simulator starts at 9600 in both passes and only the form's choice changes, so in the
    // second pass the link has to end at 115200 with a terminal that began at 9600.
    for (bool at9600 : {true, false}) {
        SCOPED_TRACE(at9600 ? "9600" : "115200");
        Start(TerminalSimulator::Personality::Terminal, 9600);
        form_.Speed9600 = at9600;
        {
            TDeviceSession session(form_, kDialogSession, pad_);
            EXPECT_EQ(TFraming::Binary, ConnectBinaryThenAscii(session, kNoAnswer));
            EXPECT_EQ(1, SuppressMessagePump);
            EXPECT_TRUE(LinkOpen());  // open for the commands
            EXPECT_EQ(at9600 ? 9600u : 115200u, pad_.CurrentSpeed());
            ASSERT_FALSE(sim_->Log().empty());
            // Looked at before the serial number is read, since a further request would take the
            // last place in the log.
            EXPECT_EQ(0x50, sim_->Log().back().command);
            // Twelve characters and the terminating zero.
            char serial[13];
            sim_->SetSerialNumber("K12345678901");
            ASSERT_TRUE(pad_.ReadSerialNumber(serial));
            EXPECT_STREQ("K12345678901", serial);
        }
        // Closed by the end of the session's scope: nothing in the block closes the port.
        EXPECT_FALSE(LinkOpen());
    }
}

TEST_F(DeviceAttemptTest, APinPadAnswersInAsciiModeAfterTheBinaryAttemptFails) {
    Start(TerminalSimulator::Personality::PinPad);
    // The text differs from what ReadSerialNumber returns below: the four leading spaces are
    // dropped and the first digit, 0, becomes C, so "    012345678901" is read as "C12345678901".
    sim_->SetPinPadSerialText("    012345678901");
    TDeviceSession session(form_, kDialogSession, pad_);
    EXPECT_EQ(TFraming::Ascii, ConnectBinaryThenAscii(session, kNoAnswer));
    EXPECT_TRUE(LinkOpen());
    EXPECT_EQ(TFraming::Ascii, pad_.Mode);
    EXPECT_EQ(7, pad_.Connector->ByteSize());  // 7E1 at 9600
    EXPECT_EQ(9600u, pad_.Connector->BaudRate());
    EXPECT_EQ(0, AnsweredBinary());  // the binary probes went unanswered
    ASSERT_FALSE(sim_->Log().empty());
    EXPECT_EQ("72", sim_->Log().back().text);
    char serial[13];
    ASSERT_TRUE(pad_.ReadSerialNumber(serial));
    EXPECT_STREQ("C12345678901", serial);
}

TEST_F(DeviceAttemptTest, NoAnswerInEitherModeThrowsTheAsciiAttemptsCode) {
    // A terminal that reports an error answers in binary mode but fails the presence check; it
    // does not speak the ASCII framing, so the last attempt ends with no reply.
    Start(TerminalSimulator::Personality::Terminal);
    // The extended code 0x0BAD differs from kNoReply, so the check of e.Code() below tells which
    // of the two attempts the thrown code came from.
    sim_->SetStatus(14, 0x0BAD);
    {
        TDeviceSession session(form_, kDialogSession, pad_);
        try {
            ConnectBinaryThenAscii(session, kNoAnswer);
            FAIL() << "no exception";
        } catch (const EAppException& e) {
            EXPECT_STREQ(kNoAnswer, e.what());
            EXPECT_EQ(TSmartPad::kNoReply, e.Code());
        }
        // The session is still in scope here, so it is the failed connect that has closed the port
        // and not the session's destructor.
        EXPECT_FALSE(LinkOpen());
        EXPECT_EQ(TFraming::Ascii, pad_.Mode);
    }
    // One pair of cursor calls for the whole session, although two attempts were made in it.
    EXPECT_EQ((std::vector<std::string>{"wait on", "wait off"}), view_.calls);
}

TEST_F(DeviceAttemptTest, APortThatCannotBeOpenedPassesItsErrorOn) {
    Start(TerminalSimulator::Personality::Terminal);
    // Must follow Start, which points COM9 at the simulator.
    setenv("COM9", "/nonexistent/tty", 1);
    {
        TDeviceSession session(form_, kDialogSession, pad_);
        try {
            ConnectBinaryThenAscii(session, kNoAnswer);
            FAIL() << "no exception";
        } catch (const EAppException&) {
            FAIL() << "a device error instead of the port's";
        } catch (const ETerminalLinkError& e) {
            // Searches within the message, since the port's error may carry more than this
            // sentence.
            EXPECT_NE(std::string(e.what()).find("Ошибка открытия порта."), std::string::npos);
        }
        EXPECT_EQ(TFraming::Binary, pad_.Mode);  // no ASCII attempt after a port failure
    }
    EXPECT_FALSE(LinkOpen());
}

}  // namespace
