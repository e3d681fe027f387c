#pragma once

#include <cstdint>

#include "agent/platform/network_interface.h"

class ISystem;
class TSerialNetwork;

// The network device that reaches the terminal over its COM port (device types 15 and 16).
class TSerialNetworkInterface : public INetworkInterface {
  public:
    // The system object gives the device layer and timers; none means the process-wide one.
    explicit TSerialNetworkInterface(uint16_t comPort, ISystem* system = nullptr);

    TResult Open() override;
    void Close() override;
    ~TSerialNetworkInterface() override;
    int32_t State() override;
    TResult Reserved4() override;
    TResult Reserved5(uint32_t argument) override;
    TResult GetNetworkConfig(TNetworkConfig& config) override;
    TResult Connect(const TNetAddress& to, IConnection*& connection) override;
    TResult Listen(uint16_t port, IConnection*& connection) override;
    TResult Reserved9(uint32_t argument) override;
    TResult LocalAddress(uint32_t unused, uint32_t& address) override;

    // Opens the port and sends the reset without waiting for the terminal's answer.
    TResult OpenNoWait();
    TSerialNetwork* Network() const { return network_; }
    uint16_t ComPort() const { return comPort_; }

  private:
    void OpenSerialNetwork(bool wait);

    TSerialNetwork* network_ = nullptr;
    uint32_t nextId_ = 0;
    uint16_t comPort_;
    ISystem* system_;
};
