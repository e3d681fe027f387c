#pragma once

#include <cstdint>

#include "agent/platform/connection.h"
#include "agent/platform/device.h"
#include "agent/platform/result.h"

// IPv4 address in host order (first octet in the most significant byte) and TCP port.
struct TNetAddress {
    uint32_t address = 0;
    uint16_t port = 0;
};

// Address, mask and gateway of the PC, each in the host order of TNetAddress.
struct TNetworkConfig {
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
};

constexpr int32_t kNetworkUsable = 3;
constexpr int32_t kNetworkNotBuilt = 4;

// A network on which TCP connections are opened and ports listened on.
class INetworkInterface : public IDevice {
  public:
    // kNetworkUsable, or kNetworkNotBuilt while a serial network's link is not built.
    virtual int32_t State() = 0;
    virtual TResult Reserved4() = 0;
    virtual TResult Reserved5(uint32_t argument) = 0;
    virtual TResult GetNetworkConfig(TNetworkConfig& config) = 0;
    // Starts a TCP connection; on success `connection` is a new connection in state 1, owned
    // by the caller, otherwise none.
    virtual TResult Connect(const TNetAddress& to, IConnection*& connection) = 0;
    // A connection in state 4 that becomes connected when a client arrives.
    virtual TResult Listen(uint16_t port, IConnection*& connection) = 0;
    virtual TResult Reserved9(uint32_t argument) = 0;
    virtual TResult LocalAddress(uint32_t unused, uint32_t& address) = 0;
};
