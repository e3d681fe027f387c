// The terminal simulator as the editor's device: its pseudo-terminal stands for COM<port>, the
// main window's port setting points at it, the process-wide SmartPad starts and ends without a
// link, and the message pump runs during device waits, as the device commands expect.
#pragma once

#include <memory>

#include "terminal/tests/support/terminal_simulator.h"

class TSimulatedDevice {
  public:
    static constexpr int kPort = 7;

    explicit TSimulatedDevice(TerminalSimulator::Options options = {});
    ~TSimulatedDevice();
    TSimulatedDevice(const TSimulatedDevice&) = delete;
    TSimulatedDevice& operator=(const TSimulatedDevice&) = delete;

    TerminalSimulator& Simulator() { return *simulator_; }
    // Points ComPortNumber at the simulator again: a window started after this object reads
    // its own port from SETTINGS.INI.
    void Select() const;

  private:
    std::unique_ptr<TerminalSimulator> simulator_;
    int savedPort_;
};

// Closes the process-wide SmartPad's link and drops it, so the next connect finds the device's
// speed afresh.
void ResetSmartPad();
