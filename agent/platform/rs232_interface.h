#pragma once

#include <cstdint>

#include "agent/platform/connection.h"
#include "agent/platform/device.h"
#include "agent/platform/result.h"

// Line settings of a COM port.
struct TRS232Settings {
    uint16_t port = 0;
    uint8_t dataBits = 8;
    // 'N' none, 'O' odd, any other value even.
    int32_t parity = 'N';
    // 1 gives one stop bit, any other value two.
    int32_t stopBits = 1;
    uint32_t baud = 115200;
};

class IRS232Interface : public IDevice {
  public:
    // Opens the COM port with these settings; on success `connection` is a new connection
    // owned by the caller, otherwise none and the answer is 20001 with the cause.
    virtual TResult OpenPort(const TRS232Settings& settings, IConnection*& connection) = 0;
};

class TRS232Interface : public IRS232Interface {};
