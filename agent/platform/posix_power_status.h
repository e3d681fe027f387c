/*
 * Gives fixed answers for a mains-powered machine: never on battery, charge always 100, and
 * opening always succeeds.
 */
#pragma once

#include "agent/platform/power_status.h"

// A PC is on mains power.
class TPosixPowerStatus : public IPowerStatus {
  public:
    TResult Open() override { return TResult::Success(); }
    void Close() override {}
    bool OnBattery() override { return false; }
    bool OnMains() override { return true; }
    uint8_t ChargeLevel() override { return 100; }
};
