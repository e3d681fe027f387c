#pragma once

#include <cstdint>
#include <functional>

// Milliseconds of a monotonic clock, truncated to 32 bits like the system's multimedia
// timer. Deadlines are compared by the signed difference, so they survive the wrap.
uint32_t MonotonicMs();

// Replaces the clock (tests run the time-outs on a fake one); an empty function restores
// the system's monotonic clock.
void SetMonotonicClock(std::function<uint32_t()> clock);

// deadline = now + milliseconds.
void SetDeadline(uint32_t milliseconds, uint32_t& deadline);

// True once the clock has reached the deadline; correct across the 32-bit wrap for waits
// shorter than 24 days.
bool IsExpired(uint32_t deadline);
