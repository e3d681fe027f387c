#pragma once

#include <cstdint>

#include "agent/platform/buffer.h"
#include "agent/platform/connection.h"

// Requester-side stand-in for a listening port below 4096. Nothing gives it a peer, so it
// stays listening and refuses to carry data.
class TLoopbackConnection : public IConnection {
  public:
    TLoopbackConnection() = default;
    ~TLoopbackConnection() override;

    int32_t Send(const uint8_t* data, int32_t length) override;
    int32_t Receive(uint8_t* buffer, int32_t size) override;
    uint32_t RemoteAddress() override;
    int32_t State() override;
    TResult LastResult() override;

  private:
    TLoopbackConnection* peer_ = nullptr;
    TBuffer received_;
};
