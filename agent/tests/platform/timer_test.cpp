/*
 * Checks the timer's arithmetic on a 32-bit tick counter that wraps from 0xFFFFFFFF to 0. A
 * subclass takes its time from a variable of the test, so a test sets the counter, starts a timer,
 * moves the counter and then asks for expiry or elapsed time. The last test uses the real
 * monotonic timer, with durations so short or long that the machine's speed does not matter.
 */
#include "agent/platform/timer.h"

#include <gtest/gtest.h>

#include <random>

#include "agent/platform/posix_timer.h"

namespace {

// A timer over a tick counter the test sets.
class FakeClockTimer : public TPCTimer {
  public:
    FakeClockTimer(uint32_t& clock, uint32_t milliseconds) : clock_(clock) {
        // Restart is called here and not left to the base constructor, because during that
        // constructor the virtual Now would not yet reach this override. The clock is held by
        // reference, so later changes in the test are seen.
        Restart(milliseconds);
    }

  protected:
    uint32_t Now() override { return clock_; }

  private:
    uint32_t& clock_;
};

struct TimerCase {
    const char* name;
    uint32_t start;
    uint32_t duration;
    uint32_t now;
    bool expired;
};

TEST(TimerTest, ExpiryAroundTheWrapOfTheTickCounter) {
    // 0xFFFFF000 lies 4096 ticks before the wrap, so a duration of 5000 ends at 5000 - 4096 = 904.
    // In the wrapped plain case, 999 is 2^32 - 1 ticks after 1000, far beyond 2000.
    const TimerCase cases[] = {
        {"wrapping end, half way", 0xFFFFF000u, 5000, 0xFFFFF800u, false},
        {"wrapping end, past the wrap", 0xFFFFF000u, 5000, 256, false},
        {"wrapping end, at the end", 0xFFFFF000u, 5000, 904, true},
        {"wrapping end, just before", 0xFFFFF000u, 5000, 903, false},
        {"plain, one tick early", 1000, 2000, 2999, false},
        {"plain, at the end", 1000, 2000, 3000, true},
        {"plain, counter wrapped since", 1000, 2000, 999, true},
        {"plain, counter wrapped to 0", 1000, 2000, 0, true},
        {"zero duration", 77, 0, 77, true},
        {"longest duration, not yet", 0, 0xFFFFFFFFu, 0xFFFFFFFEu, false},
        {"longest duration, reached", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {"started at the last tick", 0xFFFFFFFFu, 1, 0, true},
        {"started at the last tick, not yet", 0xFFFFFFFFu, 2, 0, false},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t clock = c.start;
        FakeClockTimer timer(clock, c.duration);
        clock = c.now;
        EXPECT_EQ(timer.Expired(), c.expired);
    }
}

TEST(TimerTest, ExpiredMeansElapsedReachedTheDuration) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(99);
    const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // The three calls in a round pass consecutive numbers, one of which is divisible by 3, so one
    // of start, duration and current tick is drawn from the edge values.
    const auto any = [&](int round) {
        return round % 3 == 0 ? edges[random() % std::size(edges)]
                              : static_cast<uint32_t>(random());
    };
    for (int round = 0; round < 30000; ++round) {
        uint32_t clock = any(round);
        const uint32_t start = clock;
        const uint32_t duration = any(round + 1);
        FakeClockTimer timer(clock, duration);
        clock = any(round + 2);
        ASSERT_EQ(timer.Expired(), static_cast<uint32_t>(clock - start) >= duration)
            << start << " " << duration << " " << clock;
        ASSERT_EQ(timer.Elapsed(), static_cast<uint32_t>(clock - start));
    }
}

TEST(TimerTest, OnceExpiredStaysExpiredUntilRestarted) {
    uint32_t clock = 1000;
    FakeClockTimer timer(clock, 2000);
    clock = 3000;
    EXPECT_TRUE(timer.Expired());
    // 1500 - 1000 is only 500 of 2000 ticks, so true can come only from an expiry remembered
    // earlier.
    clock = 1500;  // 2^32 ms later the counter reads "running" again
    EXPECT_TRUE(timer.Expired());
    // Restart forgets that expiry and counts from the current 1500, so 100 ticks end at 1600.
    timer.Restart(100);
    EXPECT_FALSE(timer.Expired());
    EXPECT_EQ(timer.Elapsed(), 0u);
    clock = 1600;
    EXPECT_TRUE(timer.Expired());
}

TEST(TimerTest, ElapsedAcrossTheWrap) {
    uint32_t clock = 0xFFFFFFFFu;
    FakeClockTimer timer(clock, 10);
    clock = 0;
    EXPECT_EQ(timer.Elapsed(), 1u);
}

TEST(TimerTest, MonotonicTimerStartsAtConstruction) {
    TPosixTimer immediate(0);
    EXPECT_TRUE(immediate.Expired());
    TPosixTimer hour(3600 * 1000);
    EXPECT_FALSE(hour.Expired());
    EXPECT_LT(hour.Elapsed(), 60u * 1000u);
    hour.Restart(0);
    EXPECT_TRUE(hour.Expired());
}

}  // namespace
