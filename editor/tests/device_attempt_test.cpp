// The binary-then-ASCII link of the key and serial-number dialogs against the terminal simulator
// on a pseudo-terminal, playing a terminal or a PIN pad. The engine's clock runs four times
// faster, so the binary probes a PIN pad leaves unanswered end sooner.
#include "editor/device_attempt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "terminal/app_exception.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"
#include "terminal/tests/support/scaled_clock.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

constexpr uint8_t kPort = 9;
const char kNoAnswer[] = "Пин-пад не отвечает!";

class DeviceAttemptTest : public ::testing::Test {
  protected:
    void Start(TerminalSimulator::Personality personality, uint32_t speed = 9600) {
        TerminalSimulator::Options options;
        options.personality = personality;
        options.speed = speed;
        sim_ = std::make_unique<TerminalSimulator>(options);
        setenv("COM9", sim_->SlavePath().c_str(), 1);
        SuppressMessagePump = 0;
    }
    void TearDown() override {
        if (pad_.Connector) {
            pad_.Connector->Close();
        }
        unsetenv("COM9");
        SuppressMessagePump = 0;
    }
    bool LinkOpen() const {
        return pad_.Connector && pad_.Connector->GetState() == TComConnector::kStateOpen;
    }
    // Requests the simulator understood, as binary command bytes or ASCII texts.
    int AnsweredBinary() {
        int n = 0;
        for (const auto& r : sim_->Log()) {
            n += r.answered && r.text.empty() ? 1 : 0;
        }
        return n;
    }

    ScaledClock clock_{4};
    std::unique_ptr<TerminalSimulator> sim_;
    TSmartPad pad_;
};

TEST_F(DeviceAttemptTest, ATerminalAnswersInBinaryModeAtItsSpeed) {
    for (uint32_t speed : {9600u, 115200u}) {
        SCOPED_TRACE(speed);
        Start(TerminalSimulator::Personality::Terminal, speed);
        EXPECT_EQ(0, ConnectBinaryThenAscii(pad_, kPort, 115200, kNoAnswer));
        EXPECT_EQ(1, SuppressMessagePump);
        EXPECT_TRUE(LinkOpen());  // left open for the commands
        EXPECT_EQ(0, pad_.Mode);
        ASSERT_FALSE(sim_->Log().empty());
        EXPECT_EQ(0x50, sim_->Log().back().command);
        char serial[13];
        sim_->SetSerialNumber("K12345678901");
        ASSERT_TRUE(pad_.ReadSerialNumber(serial));
        EXPECT_STREQ("K12345678901", serial);
        pad_.Connector->Close();
    }
}

TEST_F(DeviceAttemptTest, APinPadAnswersInAsciiModeAfterTheBinaryAttemptFails) {
    Start(TerminalSimulator::Personality::PinPad);
    sim_->SetPinPadSerialText("    012345678901");
    EXPECT_EQ(1, ConnectBinaryThenAscii(pad_, kPort, 115200, kNoAnswer));
    EXPECT_TRUE(LinkOpen());
    EXPECT_EQ(1, pad_.Mode);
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
    sim_->SetStatus(14, 0x0BAD);
    try {
        ConnectBinaryThenAscii(pad_, kPort, 9600, kNoAnswer);
        FAIL() << "no exception";
    } catch (const EAppException& e) {
        EXPECT_STREQ(kNoAnswer, e.what());
        EXPECT_EQ(TSmartPad::kNoReply, e.Code());
    }
    EXPECT_FALSE(LinkOpen());
    EXPECT_EQ(1, pad_.Mode);
    EXPECT_EQ(1, SuppressMessagePump);
}

TEST_F(DeviceAttemptTest, APortThatCannotBeOpenedPassesItsErrorOnWithTheLinkClosed) {
    Start(TerminalSimulator::Personality::Terminal);
    setenv("COM9", "/nonexistent/tty", 1);
    try {
        ConnectBinaryThenAscii(pad_, kPort, 9600, kNoAnswer);
        FAIL() << "no exception";
    } catch (const EAppException&) {
        FAIL() << "a device error instead of the port's";
    } catch (const EPlainException& e) {
        EXPECT_NE(std::string(e.what()).find("Ошибка открытия порта."), std::string::npos);
    }
    EXPECT_FALSE(LinkOpen());
}

}  // namespace
