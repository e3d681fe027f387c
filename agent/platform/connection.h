#pragma once

#include <cstdint>

#include "agent/platform/result.h"

constexpr int32_t kConnectionConnecting = 1;
constexpr int32_t kConnectionConnected = 2;
constexpr int32_t kConnectionClosed = 3;
constexpr int32_t kConnectionListening = 4;

// A byte connection. Send and Receive never wait for the peer beyond a short fixed time-out
// of the device: 0 means nothing can be done now, a negative count closed or failed (then
// LastResult says why). Whoever obtained a connection deletes it.
class IConnection {
  public:
    virtual ~IConnection() = default;
    // Bytes taken (1 to length), 0 when none can be taken now, negative on failure.
    virtual int32_t Send(const uint8_t* data, int32_t length) = 0;
    // Bytes read (1 to size), 0 when none are available now, negative when closed or failed.
    virtual int32_t Receive(uint8_t* buffer, int32_t size) = 0;
    // IPv4 address of the peer, 0 when there is none.
    virtual uint32_t RemoteAddress() = 0;
    // One of kConnectionConnecting, kConnectionConnected, kConnectionClosed,
    // kConnectionListening.
    virtual int32_t State() = 0;
    // The result of the last failure; success until one happened.
    virtual TResult LastResult() = 0;
};
