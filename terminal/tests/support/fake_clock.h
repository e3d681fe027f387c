#pragma once

#include <cstdint>

// Installs itself as the monotonic clock for its lifetime; time moves only when told.
class FakeClock {
  public:
    explicit FakeClock(uint32_t start = 1000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    uint32_t Now() const { return now_; }
    void Advance(uint32_t ms) { now_ += ms; }

  private:
    uint32_t now_;
};
