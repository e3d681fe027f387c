#pragma once

#include <memory>

// One descriptor held back while the process has plenty, so that when it runs out a waiting
// client can still be taken off a listening socket and refused instead of hanging there.
class TDescriptorReserve {
  public:
    TDescriptorReserve();
    ~TDescriptorReserve();
    TDescriptorReserve(const TDescriptorReserve&) = delete;
    TDescriptorReserve& operator=(const TDescriptorReserve&) = delete;

    // Accepts one pending client of the listening socket and resets its connection, using
    // the held descriptor; false when none is held or no client was waiting.
    bool RefuseOneClient(int listeningSocket);

  private:
    void Hold();

    int descriptor_ = -1;
};

using TDescriptorReservePtr = std::shared_ptr<TDescriptorReserve>;
