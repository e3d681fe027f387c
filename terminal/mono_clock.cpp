/*
 * Supplies 32-bit millisecond time from a replaceable clock, and deadlines built on it.
 */
#include "terminal/mono_clock.h"

#include <time.h>

#include <utility>

namespace {
std::function<uint32_t()>& Clock() {
    static std::function<uint32_t()> clock;
    return clock;
}

uint32_t SystemMonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}
}  // namespace

uint32_t MonotonicMs() {
    auto& clock = Clock();
    return clock ? clock() : SystemMonotonicMs();
}

void SetMonotonicClock(std::function<uint32_t()> clock) {
    Clock() = std::move(clock);
}

void SetDeadline(uint32_t milliseconds, uint32_t& deadline) {
    deadline = MonotonicMs() + milliseconds;
}

bool IsExpired(uint32_t deadline) {
    // The unsigned subtraction wraps: at 0xFFFFFFFB a deadline of 5 gives -10, not yet expired,
    // although the deadline is the smaller number.
    return static_cast<int32_t>(MonotonicMs() - deadline) >= 0;
}
