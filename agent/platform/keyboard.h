#pragma once

#include <cstdint>

#include "agent/platform/device.h"

class IKeyboard : public IDevice {
  public:
    // The next key, 0 when none.
    virtual uint8_t GetKey() = 0;
    virtual void PushKey(uint8_t key) = 0;
    virtual void ClearKey() = 0;
};

// A keyboard with one pending key in front of the platform's key reader.
class TKeyboard : public IKeyboard {
  public:
    uint8_t GetKey() override;
    void PushKey(uint8_t key) override;
    void ClearKey() override;

  protected:
    // A key pressed now, 0 when none; never waits.
    virtual uint8_t ReadKey() = 0;

  private:
    uint8_t pending_ = 0;
};
