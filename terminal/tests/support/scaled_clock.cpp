/*
 * Replaces the engine's clock with one that continues from its present reading and gains factor
 * milliseconds for each real one, so time never jumps back when it is installed.
 */
#include "terminal/tests/support/scaled_clock.h"

#include <chrono>

#include "terminal/mono_clock.h"

ScaledClock::ScaledClock(uint32_t factor) {
    const uint32_t base = MonotonicMs();
    const auto start = std::chrono::steady_clock::now();
    SetMonotonicClock([base, start, factor] {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        return base + static_cast<uint32_t>(elapsed) * factor;
    });
}

ScaledClock::~ScaledClock() {
    SetMonotonicClock({});
}
