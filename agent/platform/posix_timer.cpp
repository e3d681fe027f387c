/*
 * Measures time on the monotonic clock, which setting the wall clock does not move; the 32-bit
 * count wraps after about 49.7 days.
 */
#include "agent/platform/posix_timer.h"

#include <sched.h>
#include <time.h>

uint32_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

TPosixTimer::TPosixTimer(uint32_t milliseconds) {
    Restart(milliseconds);
}

uint32_t TPosixTimer::Now() {
    sched_yield();
    return MonotonicMilliseconds();
}
