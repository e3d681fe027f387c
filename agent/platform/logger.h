#pragma once

#include <cstdint>

// One record handed to a logger. Unlike the NUL-terminated texts of old, the
// length is always explicit: a record without bytes has length 0.
struct TLogEntry {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    int32_t type = 0;
};

// Record types the connections log.
enum TLogType : int32_t {
    kLogConnected = 0,
    kLogDisconnected = 1,
    kLogSent = 2,
    kLogReceived = 3,
    kLogError = 4,
};

class ILogger {
  public:
    virtual ~ILogger() = default;
    virtual void LogRecord(const TLogEntry& entry) = 0;
};
