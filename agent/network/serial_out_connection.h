#pragma once

#include <cstdint>

#include "agent/platform/buffer.h"
#include "agent/platform/connection.h"

class TSerialNetwork;

// Requester side of a tunnelled connection: its bytes travel as msgSendData, the provider's
// answers arrive through the network's pump.
class TSerialOutConnection : public IConnection {
  public:
    TSerialOutConnection(TSerialNetwork* network, uint32_t id);
    ~TSerialOutConnection() override;

    int32_t Send(const uint8_t* data, int32_t length) override;
    int32_t Receive(uint8_t* buffer, int32_t size) override;
    uint32_t RemoteAddress() override;
    int32_t State() override;
    TResult LastResult() override;

    // Called by the network while it dispatches the provider's messages.
    void OnAccepted(uint32_t address);
    void OnStatus(uint32_t status);
    void OnData(const TBuffer& data);
    void MarkClosed() { state_ = 3; }
    // The network is being destroyed: the connection stays closed without it.
    void Detach();

  private:
    void Pump();

    TSerialNetwork* network_;
    TBuffer received_;
    uint32_t id_;
    uint32_t remoteAddress_ = 0;
    uint32_t resultCode_ = kResultConnectionPending;
    int32_t state_ = 1;
};
