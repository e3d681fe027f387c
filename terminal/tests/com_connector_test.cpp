#include "terminal/com_connector.h"

#include <gtest/gtest.h>

#include <memory>

#include "terminal/message_pump.h"
#include "terminal/mono_clock.h"
#include "terminal/terminal_link_error.h"
#include "terminal/tests/support/fake_clock.h"
#include "terminal/tests/support/scripted_serial_device.h"

namespace {

class ComConnectorTest : public ::testing::Test {
  protected:
    explicit ComConnectorTest(uint32_t start = 1000) : clock_(start) {}

    void SetUp() override {
        line_ = std::make_shared<ScriptedLine>(clock_);
        connector_ = std::make_unique<TComConnector>(std::make_unique<ScriptedSerialDevice>(line_));
        connector_->Configure(3, 9600, false);
    }

    void TearDown() override {
        // Both settings are global and outlive the fixture: a handler left installed would still
        // refer to the local counter of a finished test.
        SetMessagePumpHandler({});
        SuppressMessagePump = 0;
    }

    std::string OpenFailure() {
        try {
            connector_->Open();
        } catch (const ETerminalLinkError& e) {
            return e.what();
        }
        return {};
    }

    FakeClock clock_;
    std::shared_ptr<ScriptedLine> line_;
    std::unique_ptr<TComConnector> connector_;
};

TEST_F(ComConnectorTest, NewConnectorIsClosedWithoutTimeouts) {
    TComConnector fresh(std::make_unique<ScriptedSerialDevice>(line_));
    EXPECT_EQ(fresh.GetState(), TComConnector::kStateClosed);
    EXPECT_EQ(fresh.ResponseTimeout, 0u);
    EXPECT_EQ(fresh.InterByteTimeout, 0u);
    EXPECT_TRUE(fresh.IsRxEmpty());
}

struct FramingCase {
    const char* name;
    bool ascii;
    uint32_t baud;
    uint8_t byteSize;
    uint8_t parity;
};

class ComConnectorFraming : public ComConnectorTest,
                            public ::testing::WithParamInterface<FramingCase> {};

TEST_P(ComConnectorFraming, ConfigureTakesEffectAtOpen) {
    const FramingCase& c = GetParam();
    // 77 is a marker: Configure must replace it with 2000, so callers have to choose their own
    // timeout after Configure, not before.
    connector_->InterByteTimeout = 77;
    connector_->Configure(5, c.baud, c.ascii);
    EXPECT_EQ(connector_->InterByteTimeout, 2000u);
    EXPECT_EQ(connector_->TerminatorLength(), 0);
    EXPECT_EQ(line_->configureCalls, 0);  // nothing reaches the port before Open
    connector_->Open();
    ASSERT_EQ(line_->configurations.size(), 1u);
    const SerialLineSettings& s = line_->configurations[0];
    EXPECT_EQ(s.baudRate, c.baud);
    EXPECT_EQ(s.byteSize, c.byteSize);
    EXPECT_EQ(s.parity, c.parity);
    // A code, not a count: both cases are named for one stop bit and expect 0.
    EXPECT_EQ(s.stopBits, 0);
    EXPECT_EQ(line_->openedPorts, std::vector<uint8_t>{5});
    EXPECT_EQ(connector_->GetState(), TComConnector::kStateOpen);
}

INSTANTIATE_TEST_SUITE_P(Modes, ComConnectorFraming,
                         ::testing::Values(FramingCase{"Ascii7E1", true, 9600, 7, kParityEven},
                                           FramingCase{"Binary8N1", false, 115200, 8, kParityNone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComConnectorTest, OpenFailureRaisesTheOpenMessageAndStaysClosed) {
    line_->failOpen = true;
    EXPECT_EQ(OpenFailure(),
              "Ошибка открытия порта.\n\nНеверный номер порта или порт занят другой программой.");
    EXPECT_EQ(connector_->GetState(), TComConnector::kStateClosed);
}

TEST_F(ComConnectorTest, SettingFailureKeepsThePortForTheCallersClose) {
    line_->failConfigure = true;
    EXPECT_EQ(OpenFailure(), kPortOpenErrorText);
    EXPECT_EQ(connector_->GetState(), TComConnector::kStateClosed);
    // The port was opened before its settings were refused, so it is still held although the state
    // says closed. Close therefore has to release the port without relying on that state.
    EXPECT_TRUE(line_->open);
    connector_->Close();
    EXPECT_FALSE(line_->open);
}

TEST_F(ComConnectorTest, OpenTwiceKeepsThePortReappliesAndDiscardsInput) {
    connector_->Open();
    line_->Deliver({1, 2, 3});
    connector_->Open();
    EXPECT_EQ(line_->openCalls, 1);
    EXPECT_EQ(line_->configureCalls, 2);
    // One purge per Open. The second Open also discards the three bytes queued in between, so the
    // read below finds nothing.
    EXPECT_EQ(line_->purgeCalls, 2);
    uint8_t byte = 0;
    EXPECT_FALSE(connector_->ReadByte(byte));
}

TEST_F(ComConnectorTest, WriteOfNothingMakesNoCall) {
    connector_->Open();
    const uint8_t bytes[] = {9};
    connector_->Write(bytes, 0);
    EXPECT_TRUE(line_->writes.empty());
    connector_->Write(bytes, 1);
    EXPECT_EQ(line_->writes.size(), 1u);
}

TEST_F(ComConnectorTest, PortFailuresRaiseTheirMessages) {
    connector_->Open();
    const uint8_t bytes[] = {1};
    line_->failWrite = true;
    EXPECT_THROW(
        {
            try {
                connector_->Write(bytes, 1);
            } catch (const ETerminalLinkError& e) {
                EXPECT_STREQ(e.what(), "Ошибка записи в порт.");
                throw;
            }
        },
        ETerminalLinkError);
    line_->failRead = true;
    uint8_t byte = 0;
    EXPECT_THROW(
        {
            try {
                connector_->ReadByte(byte);
            } catch (const ETerminalLinkError& e) {
                EXPECT_STREQ(e.what(), "Ошибка чтения из порта.");
                throw;
            }
        },
        ETerminalLinkError);
}

TEST_F(ComConnectorTest, FrameEndsAtTerminatorAndLeavesTheRestInTheRing) {
    connector_->Open();
    const uint8_t terminator[] = {3, 3};
    connector_->SetFrameTerminator(terminator, 2);
    connector_->InterByteTimeout = 4000;
    // The lone 0x03 at index 2 is followed by 0x42 and must not end the frame; the pair at indexes
    // 4 and 5 does. The terminator counts as part of the frame, giving 6 bytes, and 0x55 and 0x66
    // stay for later reads.
    line_->Deliver({0x02, 0x41, 0x03, 0x42, 0x03, 0x03, 0x55, 0x66}, 30);
    uint8_t buffer[64] = {};
    int32_t count = 0;
    connector_->ReadFrame(buffer, count, sizeof buffer, false);
    EXPECT_EQ(Bytes(buffer, buffer + count), (Bytes{0x02, 0x41, 0x03, 0x42, 0x03, 0x03}));
    EXPECT_FALSE(connector_->IsRxEmpty());
    uint8_t byte = 0;
    ASSERT_TRUE(connector_->ReadByte(byte));
    EXPECT_EQ(byte, 0x55);
}

// The drain before each exchange: what the ring holds and what the port has received both go,
// with no read and so no wait for the port's read time-out.
TEST_F(ComConnectorTest, FlushDiscardsRingAndPortWithoutWaiting) {
    connector_->Open();
    line_->Deliver({1, 2, 3});
    uint8_t byte = 0;
    ASSERT_TRUE(connector_->ReadByte(byte));  // 2 and 3 stay in the ring
    line_->Deliver({4, 5});
    const int reads = line_->readCalls;
    const uint32_t start = clock_.Now();
    connector_->FlushRx();
    EXPECT_EQ(line_->readCalls, reads);
    EXPECT_EQ(clock_.Now(), start);
    EXPECT_TRUE(connector_->IsRxEmpty());
    EXPECT_FALSE(connector_->ReadByte(byte));
    connector_->Close();
    EXPECT_THROW(connector_->FlushRx(), ETerminalLinkError);
}

TEST_F(ComConnectorTest, SilenceEndsTheFrameEmptyAfterTheInterByteTimeout) {
    connector_->Open();
    connector_->InterByteTimeout = 2000;
    const uint32_t start = clock_.Now();
    uint8_t buffer[8];
    int32_t count = 5;
    connector_->ReadFrame(buffer, count, sizeof buffer, false);
    EXPECT_EQ(count, 0);
    EXPECT_GE(clock_.Now() - start, 2000u);
    EXPECT_LE(clock_.Now() - start, 2020u);
}

TEST_F(ComConnectorTest, EveryByteRestartsTheWaitAndOverflowIsDropped) {
    connector_->Open();
    const uint8_t terminator[] = {3, 3};
    connector_->SetFrameTerminator(terminator, 2);
    connector_->InterByteTimeout = 100;
    for (uint32_t i = 0; i < 20; ++i) {
        // Bytes come 90 apart, inside the wait of 100, so no gap ends the frame. Dropped bytes
        // restart the wait as well: the call lasts past the final delivery at 1800 and ends at
        // 1900 or later, with 0x30 to 0x37 stored.
        line_->Deliver({static_cast<uint8_t>(0x30 + i)}, 90 * i);
    }
    line_->Deliver({3, 3}, 90 * 20);  // beyond the capacity: never stored, never completes
    uint8_t buffer[8] = {};
    int32_t count = 0;
    const uint32_t start = clock_.Now();
    connector_->ReadFrame(buffer, count, 8, false);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(buffer[7], 0x37);
    EXPECT_GE(clock_.Now() - start, 90u * 20 + 100);
    EXPECT_EQ(line_->Pending(), 0u);
}

TEST_F(ComConnectorTest, NoRoomStoresNothing) {
    connector_->Open();
    line_->Deliver({1, 2, 3});
    connector_->InterByteTimeout = 50;
    uint8_t guard = 0xEE;
    int32_t count = 0;
    connector_->ReadFrame(&guard, count, 0, false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(guard, 0xEE);
    connector_->ReadFrame(&guard, count, -1, false);
    EXPECT_EQ(count, 0);
}

TEST_F(ComConnectorTest, ExactFrameEndsAtTheWantedCount) {
    connector_->Open();
    connector_->InterByteTimeout = 500;
    line_->Deliver({1, 2, 3, 4, 5});
    uint8_t buffer[16];
    // With the last argument true, count is also an input: 3 bytes are wanted, and the other 2 of
    // the 5 delivered remain in the ring.
    int32_t count = 3;
    connector_->ReadFrame(buffer, count, sizeof buffer, true);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(connector_->IsRxEmpty());
}

TEST_F(ComConnectorTest, RefillFromRingStartAsksForOneLessThanTheRing) {
    connector_->Open();
    uint8_t byte = 0;
    EXPECT_FALSE(connector_->ReadByte(byte));
    ASSERT_FALSE(line_->readSizes.empty());
    // The ring holds 4096 bytes. A refill at position 0 asks for 4095, leaving one slot free;
    // after five bytes are consumed the next starts at position 5 and asks for the 4091 up to the
    // end, without wrapping inside one read.
    EXPECT_EQ(line_->readSizes.back(), 4095u);
    line_->Deliver(Bytes(5, 0x11));
    ASSERT_TRUE(connector_->ReadByte(byte));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(connector_->ReadByte(byte));
    }
    EXPECT_TRUE(connector_->IsRxEmpty());
    EXPECT_FALSE(connector_->ReadByte(byte));
    EXPECT_EQ(line_->readSizes.back(), 4096u - 5);  // from position 5 to the end
}

TEST_F(ComConnectorTest, CloseIsIdempotentAndDestructionClosesOnce) {
    connector_->Open();
    connector_->Close();
    connector_->Close();
    EXPECT_EQ(connector_->GetState(), TComConnector::kStateClosed);
    // The destructor must not close the port again; the count is still readable because the test
    // holds the line.
    connector_.reset();
    EXPECT_EQ(line_->closeCalls, 1);
}

TEST_F(ComConnectorTest, ReadFramePumpsMessagesUnlessSuppressed) {
    connector_->Open();
    connector_->InterByteTimeout = 100;
    int pumped = 0;
    SetMessagePumpHandler([&] { ++pumped; });
    uint8_t buffer[4];
    int32_t count = 0;
    connector_->ReadFrame(buffer, count, 4, false);
    EXPECT_GE(pumped, 10);
    pumped = 0;
    SuppressMessagePump = 1;
    connector_->ReadFrame(buffer, count, 4, false);
    EXPECT_EQ(pumped, 0);
}

class ComConnectorAtWrap : public ComConnectorTest {
  protected:
    ComConnectorAtWrap() : ComConnectorTest(0xFFFFFF00u) {}
};

TEST_F(ComConnectorAtWrap, WaitsSurviveThe32BitWrap) {
    uint32_t deadline = 0;
    // 0xFFFFFF00 + 0x200 exceeds 32 bits and leaves 0x100, which is numerically below the current
    // time. A plain now >= deadline test would report it as expired at once.
    SetDeadline(0x200, deadline);
    EXPECT_EQ(deadline, 0x100u);  // wrapped past zero
    EXPECT_FALSE(IsExpired(deadline));
    clock_.Advance(0x1FF);
    EXPECT_FALSE(IsExpired(deadline));
    clock_.Advance(1);
    EXPECT_TRUE(IsExpired(deadline));

    clock_.Advance(0xFFFFFF00u - clock_.Now());  // back just before the wrap
    connector_->Open();
    connector_->InterByteTimeout = 2000;
    uint8_t buffer[4];
    int32_t count = 0;
    const uint32_t start = clock_.Now();
    connector_->ReadFrame(buffer, count, 4, false);
    // Unsigned subtraction carries over the wrap: an end at 0x6D0 minus the start 0xFFFFFF00 gives
    // 0x7D0, which is 2000.
    const uint32_t waited = clock_.Now() - start;
    EXPECT_GE(waited, 2000u);
    EXPECT_LE(waited, 2020u);
}

}  // namespace
