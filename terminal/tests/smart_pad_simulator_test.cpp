// The protocol object against the terminal simulator over a pseudo-terminal pair: the
// simulator answers only at its own speed and builds its frames itself. The engine's clock
// runs four times faster than real time, so the probes that go unanswered end sooner.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "terminal/smart_pad.h"
#include "terminal/tests/support/openssl_tool.h"
#include "terminal/tests/support/scaled_clock.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

// Must match the COM9 variable set in Start, through which the engine finds the simulator's
// pseudo-terminal.
constexpr uint8_t kPort = 9;

class SimulatorTest : public ::testing::Test {
  protected:
    void Start(TerminalSimulator::Options options) {
        pad_.reset();  // a fresh protocol object: nothing remembered from the last link
        sim_ = std::make_unique<TerminalSimulator>(options);
        pad_ = std::make_unique<TSmartPad>();
        setenv("COM9", sim_->SlavePath().c_str(), 1);
    }
    void StartTerminal(uint32_t speed = 9600) {
        TerminalSimulator::Options options;
        options.speed = speed;
        Start(options);
    }
    void StartPinPad() {
        TerminalSimulator::Options options;
        options.personality = TerminalSimulator::Personality::PinPad;
        Start(options);
    }
    void TearDown() override {
        if (pad_ && pad_->Connector) {
            pad_->Connector->Close();
        }
        unsetenv("COM9");
    }
    // The editor's order: connect, presence check, commands, close.
    bool ConnectAndCheck(uint32_t baud, TFraming mode) {
        pad_->Connect(kPort, baud, mode);
        return pad_->GetStatus();
    }
    void Close() {
        pad_->Connector->Close();
        EXPECT_EQ(pad_->Connector->GetState(), TComConnector::kStateClosed);
    }

    // With a factor of 4, an engine wait of 1000 ms ends after 250 real milliseconds. Declared
    // first, so it is installed before a protocol object exists.
    ScaledClock clock_{4};
    std::unique_ptr<TerminalSimulator> sim_;
    std::unique_ptr<TSmartPad> pad_;
};

TEST_F(SimulatorTest, SpeedDetectionInProbeOrder) {
    struct Case {
        uint32_t terminal;
        uint32_t wanted;
        std::vector<std::pair<uint32_t, bool>> speedRequests;  // line speed, answered
    };
    const Case cases[] = {
        {9600, 9600, {{9600, true}}},
        {9600, 115200, {{9600, true}, {9600, true}, {115200, true}}},
        {115200, 115200, {{9600, false}, {115200, true}}},
        {115200, 9600, {{9600, false}, {115200, true}, {115200, true}, {9600, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.terminal) + " -> " + std::to_string(c.wanted));
        StartTerminal(c.terminal);
        EXPECT_TRUE(pad_->Connect(kPort, c.wanted, TFraming::Binary));
        EXPECT_EQ(pad_->CurrentSpeed(), c.wanted);
        EXPECT_EQ(sim_->Speed(), c.wanted);
        std::vector<std::pair<uint32_t, bool>> speedRequests;
        for (const auto& r : sim_->Log()) {
            if (r.command == 0x15) {
                speedRequests.push_back({r.lineSpeed, r.answered});
            }
        }
        EXPECT_EQ(speedRequests, c.speedRequests);
        ASSERT_FALSE(sim_->Log().empty());
        EXPECT_EQ(sim_->Log().back().command, 0x50);  // then the presence check
        Close();
    }
}

TEST_F(SimulatorTest, ShortcutReconnectAndStatusCodes) {
    StartTerminal(115200);
    ASSERT_TRUE(ConnectAndCheck(115200, TFraming::Binary));
    Close();
    sim_->ClearLog();
    sim_->SetStatus(99);
    pad_->Connect(kPort, 115200, TFraming::Binary);
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->DeviceErrorCode(), 99);
    EXPECT_EQ(pad_->CurrentSpeed(), 115200u);  // the terminal did answer: speed kept
    ASSERT_EQ(sim_->Log().size(), 1u);         // no speed probes
    sim_->SetStatus(14, 0x0BAD);
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 14);
    EXPECT_EQ(pad_->DeviceErrorCode(), 0x0BAD);
    Close();
}

TEST_F(SimulatorTest, SendAndReadBackParameters) {
    TerminalSimulator::Options options;
    options.readChunk = 1000;  // replies of several blocks
    options.blockData = 120;
    Start(options);
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Binary));
    WireBytes set;
    for (int i = 0; i < 2600; ++i) {
        set.push_back(static_cast<uint8_t>(i * 31 + 7));
    }
    ASSERT_TRUE(pad_->SendParameters(nullptr, 0));
    for (size_t at = 0; at < set.size(); at += 279) {
        const size_t n = std::min<size_t>(279, set.size() - at);
        ASSERT_TRUE(pad_->SendParameters(set.data() + at, static_cast<int32_t>(n)));
    }
    EXPECT_EQ(sim_->StartPackets(), 1);
    EXPECT_EQ(sim_->Parameters(), set);
    Close();

    pad_->Connect(kPort, 9600, TFraming::Binary);  // reading asks no status first
    WireBytes read;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    bool first = true;
    for (int guard = 0; guard < 20; ++guard) {
        ASSERT_TRUE(pad_->ReadParameters(&data, &length, first)) << int(pad_->ResultCode);
        first = false;
        if (length == 0) {
            break;
        }
        read.insert(read.end(), data, data + length);
    }
    EXPECT_EQ(read, set);
    Close();
}

// Replies near the 2048-byte limit, in blocks of several sizes: the whole set comes back in one
// read, and the read after it reports nothing more.
// A paced line carries each byte in its byte time (10 bits at 9600 baud here), both ways.
TEST_F(SimulatorTest, PacedLineTakesTheByteTimeOfEveryByte) {
    TerminalSimulator::Options options;
    options.paced = true;
    Start(options);
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Binary));
    sim_->ResetLineStats();
    const WireBytes packet(279, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pad_->SendParameters(packet.data(), static_cast<int32_t>(packet.size())));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const TerminalSimulator::LineStats stats = sim_->Stats();
    // Three request slices of hexadecimal text, each answered.
    EXPECT_EQ(stats.received, 2 * (packet.size() + 3) + 3 * 5);
    EXPECT_GT(stats.sent, 3u * 5);
    const auto byteTime = std::chrono::nanoseconds(1000000000LL * 10 / 9600);
    EXPECT_GE(elapsed, byteTime * static_cast<int64_t>(stats.received + stats.sent));
    EXPECT_EQ(sim_->Parameters(), packet);
    Close();
}

TEST_F(SimulatorTest, ReadBackOfRepliesUpToTheLimit) {
    const size_t totals[] = {1921, 2000, 2048};
    const size_t blockSizes[] = {120, 700, 2048};
    for (size_t total : totals) {
        for (size_t blockData : blockSizes) {
            SCOPED_TRACE(std::to_string(total) + " bytes in blocks of " +
                         std::to_string(blockData));
            TerminalSimulator::Options options;
            options.readChunk = total;
            options.blockData = blockData;
            Start(options);
            WireBytes set(total);
            for (size_t i = 0; i < total; ++i) {
                set[i] = static_cast<uint8_t>(i * 13 + blockData);
            }
            sim_->SetParameters(set);
            pad_->Connect(kPort, 9600, TFraming::Binary);
            const uint8_t* data = nullptr;
            int32_t length = 0;
            ASSERT_TRUE(pad_->ReadParameters(&data, &length, true)) << int(pad_->ResultCode);
            ASSERT_EQ(length, static_cast<int32_t>(total));
            EXPECT_EQ(WireBytes(data, data + length), set);
            ASSERT_TRUE(pad_->ReadParameters(&data, &length, false));
            EXPECT_EQ(length, 0);
            for (const auto& r : sim_->Log()) {
                EXPECT_NE(r.command, 0x14);  // nothing was aborted
            }
            Close();
        }
    }
}

TEST_F(SimulatorTest, EventLogBlocks) {
    StartTerminal();
    sim_->SetLogBlocks({WireBytes(700, 0x11), WireBytes(300, 0x22)});
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Binary));
    uint8_t mask[32] = {};
    mask[0] = 0x80;
    std::vector<uint8_t> buffer(1024);
    int32_t length = 0;
    ASSERT_TRUE(pad_->StartLogRead(100, 200, mask, buffer.data(), 1024, &length));
    EXPECT_EQ(length, 700);
    EXPECT_EQ(buffer[699], 0x11);
    const WireBytes start = sim_->LastLogStart();
    ASSERT_EQ(start.size(), 42u);
    EXPECT_EQ(start[1], 0x80);
    EXPECT_EQ(start[33], 100);
    EXPECT_EQ(start[37], 200);
    EXPECT_EQ(start[41], 1);
    ASSERT_TRUE(pad_->NextLogRead(nullptr, buffer.data(), 1024, &length));
    EXPECT_EQ(length, 300);
    ASSERT_TRUE(pad_->NextLogRead(nullptr, buffer.data(), 1024, &length));
    EXPECT_EQ(length, 0);
    Close();
}

TEST_F(SimulatorTest, TerminalSerialNumberAndBinaryKeyLoad) {
    StartTerminal(115200);
    sim_->SetSerialNumber("K12345678901");
    ASSERT_TRUE(ConnectAndCheck(115200, TFraming::Binary));
    char serial[13];
    ASSERT_TRUE(pad_->ReadSerialNumber(serial));
    EXPECT_STREQ(serial, "K12345678901");
    EXPECT_FALSE(pad_->WriteSerialNumber("123-456-789"));
    EXPECT_EQ(pad_->ResultCode, 101);
    const auto key = BytesOfHex("0123456789ABCDEF");
    ASSERT_TRUE(pad_->LoadKey(key.data(), 8, 1, 12, nullptr));
    EXPECT_EQ(sim_->Keys().at("E9:01"), "0123456789ABCDEF0123456789ABCDEF/12");
    Close();
}

TEST_F(SimulatorTest, PinPadSerialNumbersAndKeys) {
    StartPinPad();
    ASSERT_TRUE(
        ConnectAndCheck(115200, TFraming::Ascii));  // PIN pads talk at 9600 whatever was asked
    char serial[13];
    ASSERT_TRUE(pad_->ReadSerialNumber(serial));
    EXPECT_STREQ(serial, "C00000000000");
    ASSERT_TRUE(pad_->WriteSerialNumber("123-456-789"));
    EXPECT_EQ(sim_->SerialNumber(), "00000123-456-789");
    ASSERT_TRUE(pad_->ReadSerialNumber(serial));
    EXPECT_STREQ(serial, "C00123456789");

    const auto slot9 = BytesOfHex("89ABCDEF0123456789ABCDEF01234567");
    const auto pin8 = BytesOfHex("0123456789ABCDEF");
    ASSERT_TRUE(pad_->LoadKey(pin8.data(), 8, 0, 3, slot9.data()));
    auto keys = sim_->Keys();
    EXPECT_EQ(keys.at("1"), "0123456789ABCDEF");
    EXPECT_EQ(keys.at("2"), "0123456789ABCDEF");
    EXPECT_EQ(keys.at("9"), "89ABCDEF01234567");

    const auto klk = BytesOfHex("0123456789ABCDEFFEDCBA9876543210");
    ASSERT_TRUE(pad_->LoadKey(klk.data(), 16, 2, 4, slot9.data()));
    EXPECT_EQ(sim_->Setting(), "010");
    keys = sim_->Keys();
    ASSERT_EQ(keys.at("F").size(), 120u);
    EXPECT_EQ(keys.at("F").substr(0, 10), "A0120K0T44");
    EXPECT_NE(keys.at("F").find("0123456789ABCDEFFEDCBA9876543210"), std::string::npos);

    // Slot 9 holds the slot-9 value wrapped under the KLK: unwrap it with openssl.
    const std::string wrapped = keys.at("9");
    ASSERT_EQ(wrapped.size(), 120u);
    std::vector<uint8_t> encKey(16);
    for (int i = 0; i < 16; ++i) {
        encKey[i] = klk[i] ^ 0x45;
    }
    const auto body = OpensslEnc({"-d", "-des-ede-cbc", "-nopad", "-K", HexOf(encKey), "-iv",
                                  HexOf(reinterpret_cast<const uint8_t*>(wrapped.data()), 8)},
                                 BytesOfHex(wrapped.substr(8, 96)));
    ASSERT_TRUE(body.has_value());
    ASSERT_EQ(body->size(), 48u);
    EXPECT_EQ(HexOf(body->data() + 24, 16), HexOf(slot9));
    EXPECT_EQ(std::string(body->begin(), body->begin() + 24), "D000000000000000000N0032");
    Close();
}

TEST_F(SimulatorTest, SlowPinPadTakesADoubleLengthKey) {
    // The PIN pad answers the load's first exchange, its setting read, 6.5 s late (a quarter of
    // that in real time on this fixture's clock): the load's 12 s cover it.
    StartPinPad();
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Ascii));
    sim_->TargetFault("18", 1, {.fault = TerminalSimulator::Fault::Delay, .delayMs = 6500 / 4});
    const auto slot9 = BytesOfHex("89ABCDEF0123456789ABCDEF01234567");
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    ASSERT_TRUE(pad_->LoadKey(key.data(), 16, 0, 3, slot9.data())) << int(pad_->ResultCode);
    EXPECT_EQ(sim_->Keys().count("6"), 1u);
    EXPECT_EQ(sim_->Keys().count("9"), 1u);
    // A setting read of its own still waits the ordinary 4 s.
    sim_->TargetFault("18", 1, {.fault = TerminalSimulator::Fault::Delay, .delayMs = 6500 / 4});
    char setting[4];
    EXPECT_FALSE(pad_->ReadSetting(setting));
    EXPECT_EQ(pad_->ResultCode, 101);
    Close();
}

TEST_F(SimulatorTest, TerminalFaults) {
    StartTerminal();
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Binary));

    sim_->QueueFault({TerminalSimulator::Fault::BadCheck});
    EXPECT_TRUE(pad_->GetStatus());  // the abort's own answer replaces the bad frame's
    ASSERT_GE(sim_->Log().size(), 2u);
    EXPECT_EQ(sim_->Log().back().command, 0x14);

    sim_->QueueFault({TerminalSimulator::Fault::Status, 14, 0x4321});
    EXPECT_FALSE(pad_->SendParameters(nullptr, 0));
    EXPECT_EQ(pad_->DeviceErrorCode(), 0x4321);

    sim_->QueueFault({TerminalSimulator::Fault::Silence});
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 233);
    EXPECT_EQ(pad_->CurrentSpeed(), 0u);  // forgotten: the next connect detects again
    Close();
}

TEST_F(SimulatorTest, PassHoldsAPlaceInTheQueue) {
    StartTerminal();
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Binary));
    sim_->QueueFault({TerminalSimulator::Fault::Pass});
    sim_->QueueFault({TerminalSimulator::Fault::Status, 7});
    EXPECT_TRUE(pad_->GetStatus());
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 7);
    EXPECT_TRUE(pad_->GetStatus());
    Close();
}

TEST_F(SimulatorTest, TargetedFaultsCountOnlyTheirCommand) {
    StartTerminal();
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Binary));
    // The queue's fault would hit the next request; the targeted one takes precedence where
    // it lands and leaves the queue for later requests.
    sim_->TargetFault(0xEA, 3, {TerminalSimulator::Fault::Status, 9});
    sim_->TargetFault(0x50, 1, {TerminalSimulator::Fault::Pass});
    sim_->QueueFault({TerminalSimulator::Fault::Status, 5});
    EXPECT_TRUE(pad_->GetStatus());  // the pass: the queue is left alone
    const uint8_t item[] = {0xDF, 0x81, 0x02, 0x01, 0x05};
    EXPECT_FALSE(pad_->SendParameters(nullptr, 0));  // the queued fault
    EXPECT_EQ(pad_->ResultCode, 5);
    EXPECT_TRUE(pad_->SendParameters(item, sizeof item));
    EXPECT_TRUE(pad_->GetStatus());
    EXPECT_FALSE(pad_->SendParameters(item, sizeof item));  // the third parameter packet
    EXPECT_EQ(pad_->ResultCode, 9);
    EXPECT_TRUE(pad_->SendParameters(item, sizeof item));
    const WireBytes one(item, item + sizeof item);
    EXPECT_EQ(sim_->Parameters(), one + one);
    Close();
}

TEST_F(SimulatorTest, TargetedFaultOnAPinPadCommand) {
    StartPinPad();
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Ascii));
    char setting[4];
    sim_->TargetFault("18", 2, {TerminalSimulator::Fault::Nak});
    sim_->TargetFault("18", 2, {TerminalSimulator::Fault::Nak});
    EXPECT_TRUE(pad_->ReadSetting(setting));
    EXPECT_TRUE(pad_->WriteSetting("010"));  // another command does not count
    sim_->ClearLog();
    // Both land on the second read: its request and the first resend are refused.
    EXPECT_TRUE(pad_->ReadSetting(setting));
    EXPECT_STREQ(setting, "010");
    EXPECT_EQ(sim_->Log().size(), 3u);
    Close();
}

TEST_F(SimulatorTest, PinPadFaults) {
    StartPinPad();
    ASSERT_TRUE(ConnectAndCheck(9600, TFraming::Ascii));
    char setting[4];
    for (int i = 0; i < 4; ++i) {
        sim_->QueueFault({TerminalSimulator::Fault::Nak});
    }
    sim_->ClearLog();
    EXPECT_FALSE(pad_->ReadSetting(setting));
    EXPECT_EQ(pad_->ResultCode, 101);   // no reply is a setting reply too short
    EXPECT_EQ(sim_->Log().size(), 4u);  // the request and three resends

    sim_->QueueFault({TerminalSimulator::Fault::BadCheck});
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_FALSE(pad_->WriteSetting("010"));
    EXPECT_EQ(pad_->ResultCode, 23);

    sim_->QueueFault({TerminalSimulator::Fault::Status, '0'});  // the setting read
    sim_->QueueFault({TerminalSimulator::Fault::Status, '5'});  // the key block
    EXPECT_FALSE(pad_->LoadKey(key.data(), 16, 1, 1, nullptr));
    EXPECT_EQ(pad_->ResultCode, 104);
    Close();
}

TEST_F(SimulatorTest, KeyDialogOrderFallsBackToAsciiForAPinPad) {
    StartPinPad();
    EXPECT_FALSE(pad_->Connect(kPort, 9600,
                               TFraming::Binary));  // a PIN pad does not speak the binary framing
    Close();
    EXPECT_TRUE(ConnectAndCheck(9600, TFraming::Ascii));
    Close();
}

}  // namespace
