// The device session against the terminal simulator on a pseudo-terminal: every way out of a
// device command leaves the window as it was.
#include "editor/device/device_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/form/main_window_shell.h"
#include "editor/tests/support/recording_view.h"
#include "terminal/connector.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"
#include "terminal/terminal_link_error.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

// Records the busy state each time the window applies it.
class TBusyView : public TRecordingView {
  public:
    // Must be set before a session asks for the busy state, as ApplyBusyState reads through it
    // without a check; the fixture's constructor does so.
    const TKorvelForm* form = nullptr;
    // Takes the counter at the moment of the call, so "busy 1" also shows that the form had raised
    // Busy before it told the window.
    void ApplyBusyState() override { calls.push_back("busy " + std::to_string(form->Busy)); }
};

constexpr int kPort = 9;

class DeviceSessionTest : public ::testing::Test {
  protected:
    DeviceSessionTest() {
        sim_ = std::make_unique<TerminalSimulator>(TerminalSimulator::Options{});
        setenv("COM9", sim_->SlavePath().c_str(), 1);
        savedPort_ = ComPortNumber;
        // Only the low byte names the port.
        ComPortNumber = 0x100 + kPort;
        form_.Speed9600 = true;
        KorvelForm = &form_;
        form_.View = &view_;
        view_.form = &form_;
        // The handler holds a pointer to this fixture, so the destructor has to remove it before
        // the object goes.
        SetMessagePumpHandler([this] { ++pumped_; });
    }
    ~DeviceSessionTest() override {
        SetMessagePumpHandler({});
        SuppressMessagePump = 0;
        KorvelForm = nullptr;
        ComPortNumber = savedPort_;
        unsetenv("COM9");
    }
    // A connector that was never created counts as closed too, so the check also holds where the
    // command failed early.
    bool PortClosed() const {
        return !pad_.Connector || pad_.Connector->GetState() == TComConnector::kStateClosed;
    }

    std::unique_ptr<TerminalSimulator> sim_;
    TKorvelForm form_;
    TBusyView view_;
    TSmartPad pad_;
    int savedPort_ = 1;
    int pumped_ = 0;
};

using TEvents = std::vector<std::string>;

// One way for a device command to end. The test wraps each row in the same session and expects the
// same window calls around it, so a row states just what differs.
struct TWayOut {
    const char* name;
    // Runs after the loop has made a new simulator and set COM9, so it may change either; an empty
    // function changes nothing.
    std::function<void(DeviceSessionTest&, TerminalSimulator&)> arrange;
    std::function<void(TDeviceSession&, TRecordingView&)> body;
    std::string error;  // what the command throws; "" when it ends normally
    int code = 0;       // its help context
    TEvents between;    // window calls the body itself made
};

// The usual start of a command. A port that cannot be opened throws from Connect, while a device
// that answers with an error makes GetStatus return false and Fail throw the text with the
// device's code.
void PresenceCheck(TDeviceSession& session, TRecordingView&) {
    session.Connect(TFraming::Binary);
    if (!session.Pad().GetStatus()) {
        session.Fail("Устройство не подключено!");
    }
}

// The code column shows where the help context comes from: status 5 arrives as 5, but status 14
// with 0x1234 arrives as 0x1234. A port exception has no such code, so its row keeps 0.
const TWayOut kWaysOut[] = {
    {.name = "success", .arrange = {}, .body = PresenceCheck},
    {.name = "device error",
     .arrange = [](DeviceSessionTest&, TerminalSimulator& sim) { sim.SetStatus(5); },
     .body = PresenceCheck,
     .error = "Устройство не подключено!",
     .code = 5},
    {.name = "extended code",
     .arrange = [](DeviceSessionTest&, TerminalSimulator& sim) { sim.SetStatus(14, 0x1234); },
     .body = PresenceCheck,
     .error = "Устройство не подключено!",
     .code = 0x1234},
    {.name = "port exception",
     .arrange = [](DeviceSessionTest&,
                   TerminalSimulator&) { setenv("COM9", "/nonexistent/korvel-port", 1); },
     .body = PresenceCheck,
     .error = kPortOpenErrorText},
    {.name = "close requested meanwhile",
     .arrange = {},
     .body =
         [](TDeviceSession& session, TRecordingView& view) {
             // The close request comes after a good check but inside the session, so "close" has
             // to appear between "busy 1" and "busy 0".
             PresenceCheck(session, view);
             view.CloseWindow();
         },
     .between = {"close"}},
};

TEST_F(DeviceSessionTest, EveryWayOutRestoresTheWindow) {
    for (const TWayOut& way : kWaysOut) {
        SCOPED_TRACE(way.name);
        // A new simulator and path for each row, as an earlier one may have left an error status
        // behind or COM9 pointing at a port that does not exist.
        sim_ = std::make_unique<TerminalSimulator>(TerminalSimulator::Options{});
        setenv("COM9", sim_->SlavePath().c_str(), 1);
        view_.calls.clear();
        if (way.arrange) {
            way.arrange(*this, *sim_);
        }
        SuppressMessagePump = 1;  // left so by a dialog before
        std::string error;
        // Stays 0 for a link error, whose handler below takes the text alone.
        int code = 0;
        try {
            TDeviceSession session(
                form_, {.progress = "Подключение...", .busy = true, .waitCursor = true}, pad_);
            way.body(session, view_);
        } catch (const EPlainException& e) {
            error = e.what();
            code = e.HelpContext();
        } catch (const ETerminalLinkError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, way.error);
        EXPECT_EQ(code, way.code);
        // The window is restored in the reverse order of the set-up: busy, cursor, progress.
        TEvents expected{"progress Подключение...", "wait on", "busy 1"};
        expected.insert(expected.end(), way.between.begin(), way.between.end());
        expected.insert(expected.end(), {"busy 0", "wait off", "hide"});
        EXPECT_EQ(view_.calls, expected);
        EXPECT_EQ(form_.Busy, 0);
        // The pad belongs to the fixture and outlives the session, so the state of its port can
        // still be read.
        EXPECT_TRUE(PortClosed());
        EXPECT_EQ(SuppressMessagePump, 1);
    }
}

TEST_F(DeviceSessionTest, ConnectsAtThePortsLowByteAndTheMenuSpeedInTheModeGiven) {
    // Empty options: the session is there for the connection alone and must leave the window
    // untouched.
    TDeviceSession session(form_, {}, pad_);
    ASSERT_TRUE(session.Connect(TFraming::Binary));
    ASSERT_TRUE(pad_.Connector);
    // The fixture set ComPortNumber to 0x109, of which the low byte 0x09 is the port.
    EXPECT_EQ(pad_.Connector->PortNumber(), kPort);
    EXPECT_EQ(pad_.Connector->BaudRate(), 9600u);
    EXPECT_EQ(pad_.Connector->ByteSize(), 8);
    EXPECT_EQ(pad_.Mode, TFraming::Binary);
    EXPECT_EQ(pad_.Connector->GetState(), TComConnector::kStateOpen);
    session.Close();
    EXPECT_TRUE(PortClosed());
    EXPECT_TRUE(view_.calls.empty());  // no progress, cursor or busy state was asked for
}

// The pump state is in place before the connect waits for its first reply.
TEST_F(DeviceSessionTest, MessagePumpStateIsSetBeforeConnecting) {
    // In both rows the value before differs from the value asked for, so setting it and restoring
    // it can each be seen.
    struct TRow {
        uint8_t before;
        uint8_t asked;
        bool pumps;
    };
    for (const TRow row : {TRow{1, 0, true}, TRow{0, 1, false}}) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(row.asked));
        SuppressMessagePump = row.before;
        pumped_ = 0;
        {
            TDeviceSession session(form_, {.suppressPump = row.asked}, pad_);
            ASSERT_TRUE(session.Connect(TFraming::Binary));
            EXPECT_EQ(SuppressMessagePump, row.asked);
        }
        // With 1 before and 0 asked the handler must have run during the connect; with 0 before
        // and 1 asked it must not have run at all.
        EXPECT_EQ(pumped_ > 0, row.pumps);
        EXPECT_EQ(SuppressMessagePump, row.before);
    }
}

TEST_F(DeviceSessionTest, EndingEarlyLeavesNothingForTheScope) {
    TDeviceSession session(form_, {.progress = "Чтение...", .busy = true}, pad_);
    ASSERT_TRUE(session.Connect(TFraming::Binary));
    session.End();
    EXPECT_TRUE(PortClosed());
    // A second End must add nothing: the calls below hold a single "busy 0" and a single "hide".
    session.End();
    EXPECT_EQ(view_.calls, (TEvents{"progress Чтение...", "busy 1", "busy 0", "hide"}));
}

}  // namespace
