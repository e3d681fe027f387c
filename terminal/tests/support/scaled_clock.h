#pragma once

#include <cstdint>

// Installs itself as the monotonic clock for its lifetime: the system's monotonic time run
// factor times faster, so the engine's time-outs on a real line (a pseudo-terminal) pass
// sooner while the device's answers still take their real few milliseconds.
class ScaledClock {
  public:
    explicit ScaledClock(uint32_t factor);
    ~ScaledClock();
    ScaledClock(const ScaledClock&) = delete;
    ScaledClock& operator=(const ScaledClock&) = delete;
};
