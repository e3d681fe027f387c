/*
 * Implements an IConnection whose bytes go straight into the buffer of a second object of the same
 * type, held in peer_; without a peer it reports state 4 and refuses to send.
 */
#include "agent/network/loopback_connection.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLoopbackAddress = 0x7F000001;

}  // namespace

TLoopbackConnection::~TLoopbackConnection() {
    // The peer must forget this object, or its next Send would write through a dangling pointer.
    if (peer_ != nullptr) {
        peer_->peer_ = nullptr;
    }
}

int32_t TLoopbackConnection::Send(const uint8_t* data, int32_t length) {
    if (peer_ == nullptr) {
        return -1;
    }
    peer_->received_.Append(TBuffer(data, static_cast<uint32_t>(length)));
    return length;
}

int32_t TLoopbackConnection::Receive(uint8_t* buffer, int32_t size) {
    const uint32_t count = std::min<uint32_t>(received_.Length(), static_cast<uint32_t>(size));
    // Bytes that have already arrived can be read after the peer is gone. With a peer, 0 means
    // that nothing has arrived yet.
    if (count == 0 && peer_ == nullptr) {
        return -1;
    }
    if (count != 0) {
        std::memcpy(buffer, received_.Data(), count);
        received_ = received_.Slice(count, TBuffer::kToEnd);
    }
    return static_cast<int32_t>(count);
}

uint32_t TLoopbackConnection::RemoteAddress() {
    return kLoopbackAddress;
}

int32_t TLoopbackConnection::State() {
    return peer_ != nullptr ? 2 : 4;
}

TResult TLoopbackConnection::LastResult() {
    return TResult(0);
}
