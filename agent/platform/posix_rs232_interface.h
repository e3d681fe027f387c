#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/file_system.h"
#include "agent/platform/rs232_interface.h"

// The COM ports: device type 12 of the device layer.
class TPosixRS232Interface : public TRS232Interface {
  public:
    // logFileSystem is not owned; none keeps the connections' loggers inactive.
    explicit TPosixRS232Interface(IFileSystem* logFileSystem) : logFileSystem_(logFileSystem) {}

    TResult Open() override { return TResult::Success(); }
    void Close() override {}

    // Opens the port's device (ComPortPath) for this process alone, in raw mode with the
    // settings, no flow control, reads that wait at most 10 ms. Fails with 20001 and the
    // errno as cause when the device is missing, busy, not a terminal or refuses a setting.
    TResult OpenPort(const TRS232Settings& settings, IConnection*& connection) override;

  private:
    IFileSystem* logFileSystem_;
};
