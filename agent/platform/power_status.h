/*
 * Abstract device that reports battery or mains supply and charge level.
 */
#pragma once

#include <cstdint>

#include "agent/platform/device.h"

class IPowerStatus : public IDevice {
  public:
    virtual bool OnBattery() = 0;
    virtual bool OnMains() = 0;
    // Percent.
    virtual uint8_t ChargeLevel() = 0;
};
