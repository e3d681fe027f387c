/*
 * Checks the agent's run loop on a virtual clock, so that its five-second pauses cost no real
 * time. The fixture's makers hand fake devices to the device layer and keep plain pointers to
 * them, through which the tests steer the devices and read their counters. Events have to be
 * scheduled before Run, since it returns only when the loop has ended; the tests then compare the
 * counters and the elapsed virtual time.
 */
#include "agent/program/run_agent.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "agent/network/serial_network_interface.h"
#include "agent/platform/keyboard.h"
#include "agent/program/agent_context.h"
#include "agent/tests/network/support/fake_devices.h"
#include "agent/tests/network/support/fake_system.h"
#include "agent/tests/network/support/terminal_peer.h"

namespace {

// Keys pressed at given moments of the virtual clock.
class FakeKeyboard : public TKeyboard {
  public:
    explicit FakeKeyboard(FakeSystem& system) : system_(system) {}
    TResult Open() override { return TResult::Success(); }
    void Close() override {}
    std::map<uint32_t, uint8_t> keys;

  protected:
    uint8_t ReadKey() override {
        // The map is ordered by time, so the first entry is the earliest key. It stays there until
        // its moment has come and a read takes it, one key for one read; 0 means that none is due.
        if (keys.empty() || keys.begin()->first > system_.now) {
            return 0;
        }
        const uint8_t key = keys.begin()->second;
        keys.erase(keys.begin());
        return key;
    }

  private:
    FakeSystem& system_;
};

// The run loop in virtual time: the fake system's Sleep moves the clock, hooks change the
// settings, press keys or set the stop flag at chosen moments.
class RunAgentTest : public testing::Test {
  protected:
    RunAgentTest() {
        context.comPort = 3;
        system.Layer().SetMaker(kDeviceSerialNetwork, [this](int32_t port) {
            return serial = new TSerialNetworkInterface(static_cast<uint16_t>(port), &system);
        });
        system.Layer().SetMaker(kDeviceRS232,
                                [this](int32_t) { return rs232 = new FakeRS232Interface(); });
        system.Layer().SetMaker(kDeviceEthernet,
                                [this](int32_t) { return net = new FakeNetworkInterface(); });
        system.Layer().SetMaker(kDeviceKeyboard,
                                [this](int32_t) { return keyboard = new FakeKeyboard(system); });
        // Create the COM port interface now so the test can steer it before the loop runs.
        system.DeviceLayer()->GetDevice(kDeviceRS232, 3);
        system.DeviceLayer()->GetDevice(kDeviceKeyboard, 0);
        // Count the pump passes: every one of them reads the COM port once at least.
        system.onSleep = [this](uint32_t ms) {
            if (ms == kAgentPumpIntervalMs) {
                ++passes;
            }
        };
        // The moments in the tests are offsets from here, so the fake clock need not begin at 0.
        start = system.now;
    }

    // The lambda reads enabled at each call, so a hook that flips it during the run takes effect
    // at the loop's next check.
    void Run(bool console = false) {
        RunAgent(context, console, system, [this] {
            ++enabledChecks;
            return enabled;
        });
    }
    uint32_t Elapsed() const { return system.now - start; }
    void StopAt(uint32_t at) {
        system.At(start + at, [this] { context.stop = true; });
    }

    FakeSystem system;
    TAgentContext context;
    TSerialNetworkInterface* serial = nullptr;
    FakeRS232Interface* rs232 = nullptr;
    FakeNetworkInterface* net = nullptr;
    FakeKeyboard* keyboard = nullptr;
    bool enabled = true;
    int enabledChecks = 0;
    int passes = 0;
    uint32_t start = 0;
};

TEST_F(RunAgentTest, NoComPortReturnsAtOnce) {
    context.comPort = 0;
    Run();
    EXPECT_EQ(system.sleepCalls, 0);
    EXPECT_EQ(rs232->attempts, 0);
}

TEST_F(RunAgentTest, MissingNetworkDeviceReturnsAtOnce) {
    system.Layer().SetMaker(kDeviceEthernet, nullptr);
    FakeSystem other;
    other.Layer().SetMaker(kDeviceSerialNetwork, [&other](int32_t port) {
        return new TSerialNetworkInterface(static_cast<uint16_t>(port), &other);
    });
    RunAgent(context, false, other, [] { return true; });
    EXPECT_EQ(other.sleepCalls, 0);
}

TEST_F(RunAgentTest, PumpsEvery20MsAndStopsOneFiveSecondPauseAfterTheRequest) {
    // 1000 ms at 20 ms a pass gives about 50 passes, and the 5000 ms pause after the stop brings
    // the run to about 6000 ms.
    StopAt(1000);
    Run();
    EXPECT_EQ(rs232->opens, 1);
    EXPECT_EQ(net->opens, 1);
    EXPECT_EQ(net->closes, 1);
    EXPECT_TRUE(rs232->line->deleted) << "the COM port is closed";
    EXPECT_GE(passes, 45);
    EXPECT_LE(passes, 51);
    EXPECT_GE(Elapsed(), 6000u);
    EXPECT_LE(Elapsed(), 6100u);
    EXPECT_EQ(serial->State(), kNetworkNotBuilt);
}

TEST_F(RunAgentTest, EachWorkingPeriodStartsWithAReset) {
    StopAt(100);
    Run();
    peer::FrameSplitter frames;
    frames.Feed(rs232->line->output);
    ASSERT_FALSE(frames.frames.empty());
    EXPECT_EQ(frames.frames.front().payload, (peer::Bytes{0x00, 0x05, 0x09, 0, 0, 0, 0}));
}

TEST_F(RunAgentTest, DisablingClosesWithinFiveSecondsAndEnablingReopensAfterThePause) {
    uint32_t closedAt = 0;
    system.At(start + 7000, [this] { enabled = false; });
    // This replaces the fixture's hook, so passes is not counted here. The hook runs after the
    // clock has moved, which is why the sleep is subtracted to get the moment before it.
    system.onSleep = [&](uint32_t sleptFor) {
        if (closedAt == 0 && rs232->line && rs232->line->deleted) {
            closedAt = system.now - sleptFor - start;  // closed before this sleep began
        }
    };
    // A close at the latest allowed moment, 12020 ms, plus a 5000 ms pause gives 17020 ms, which
    // leaves time to reopen before the stop at 20000 ms.
    system.At(start + 12000, [this] { enabled = true; });
    StopAt(20000);
    Run();
    EXPECT_GT(closedAt, 7000u);
    EXPECT_LE(closedAt, 12000u + 20);
    EXPECT_EQ(rs232->opens, 2);
    EXPECT_EQ(net->opens, 2);
    EXPECT_EQ(net->closes, 2);
}

TEST_F(RunAgentTest, WhileDisabledTheSwitchIsReadEveryFiveSeconds) {
    enabled = false;
    StopAt(20000);
    Run();
    EXPECT_EQ(rs232->attempts, 0);
    EXPECT_EQ(enabledChecks, 4);  // at 0, 5, 10 and 15 s; the stop ends the pause at 20 s
    EXPECT_EQ(net->opens, 0);
}

TEST_F(RunAgentTest, PortThatCannotBeOpenedIsTriedEveryFiveSeconds) {
    rs232->available = false;
    system.At(start + 12000, [this] { rs232->available = true; });
    StopAt(16000);
    Run();
    EXPECT_EQ(rs232->attempts, 4);  // 0, 5 and 10 s fail, 15 s opens
    EXPECT_EQ(rs232->opens, 1);
    EXPECT_EQ(net->opens, 1);
}

TEST_F(RunAgentTest, FailingPortEndsTheWorkingPeriodAndIsOpenedAgain) {
    // The failure at 1 s and the pause put the second opening near 6 s, before the stop at 9 s.
    // The network is closed once for the failure and once for the stop.
    system.At(start + 1000, [this] { rs232->line->failReceive = true; });
    StopAt(9000);
    Run();
    EXPECT_EQ(rs232->opens, 2) << "reopened after the pause";
    EXPECT_EQ(net->closes, 2);
}

TEST_F(RunAgentTest, KeyInConsoleModeStops) {
    // No stop is scheduled, so only the key can end this run: 2000 ms plus the 5000 ms pause gives
    // 7000 ms.
    keyboard->keys[start + 2000] = 'x';
    Run(true);
    EXPECT_TRUE(context.stop);
    EXPECT_GE(Elapsed(), 7000u);
    EXPECT_LE(Elapsed(), 7100u);
    EXPECT_TRUE(rs232->line->deleted);
}

TEST_F(RunAgentTest, KeyInServiceModeIsIgnored) {
    keyboard->keys[start + 2000] = 'x';
    StopAt(4000);
    Run(false);
    EXPECT_EQ(keyboard->keys.size(), 1u) << "the keyboard is not read";
    EXPECT_GE(Elapsed(), 9000u);
}

TEST_F(RunAgentTest, KeyWhileIdleStopsAfterThePause) {
    enabled = false;
    // The key comes at 3 s, inside the first pause. The exact 5000 ms shows that this pause is
    // neither cut short nor followed by another.
    keyboard->keys[start + 3000] = 'y';
    Run(true);
    EXPECT_TRUE(context.stop);
    EXPECT_EQ(Elapsed(), 5000u);
}

}  // namespace
