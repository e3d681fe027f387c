#pragma once

#include <cstdint>

#include "agent/platform/timer.h"

// Milliseconds of the monotonic clock, modulo 2^32.
uint32_t MonotonicMilliseconds();

class TPosixTimer : public TPCTimer {
  public:
    explicit TPosixTimer(uint32_t milliseconds);

  protected:
    // Gives up the rest of the time slice, then reads the monotonic clock.
    uint32_t Now() override;
};
