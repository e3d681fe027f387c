#pragma once

#include <cstdint>

// A millisecond timer.
class ITimer {
  public:
    virtual ~ITimer() = default;
    // The duration has passed since the start; stays true until Restart.
    virtual bool Expired() = 0;
    // Starts again now with a new duration.
    virtual void Restart(uint32_t milliseconds) = 0;
    // Milliseconds since the start, modulo 2^32.
    virtual uint32_t Elapsed() = 0;
};

// Timer over a platform tick counter that wraps at 2^32 milliseconds. A derived class starts
// it by calling Restart from its own constructor, where Now is callable.
class TPCTimer : public ITimer {
  public:
    bool Expired() override;
    void Restart(uint32_t milliseconds) override;
    uint32_t Elapsed() override;

  protected:
    TPCTimer() = default;
    // The platform's millisecond tick count.
    virtual uint32_t Now() = 0;

  private:
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    uint8_t wrapped_ = 0;
    // Latched once seen, so that a timer asked after 2^32 ms does not read as running again.
    bool expired_ = false;
};
