/*
 * Gives a local program a connection whose far end is a socket opened by the provider. There is no
 * background work: sending, receiving and asking for the state each pump the network first, and
 * answers reach this object through callbacks made during a pump. state_ starts at 1 while the
 * answer is awaited, becomes 2 when the connection is open and 3 when it is closed or refused.
 */
#include "agent/network/serial_out_connection.h"

#include <algorithm>
#include <cstring>

#include "agent/network/serial_link.h"
#include "agent/network/serial_network.h"

TSerialOutConnection::TSerialOutConnection(TSerialNetwork* network, uint32_t id)
    : network_(network), id_(id) {}

TSerialOutConnection::~TSerialOutConnection() {
    if (network_ == nullptr) {
        return;
    }
    if (state_ == 1 || state_ == 2) {
        TSerialMessage message;
        message.type = msgClose;
        message.connectionId = id_;
        if (network_->QueueMessage(message)) {
            network_->WaitForLink();
        }
    }
    // Until this call, the pump inside WaitForLink can still deliver to this object. Without it
    // the network would keep a dangling pointer.
    network_->ForgetRequester(id_, this);
    network_->PumpSerialNetwork();
}

void TSerialOutConnection::Pump() {
    if (network_ != nullptr) {
        network_->PumpSerialNetwork();
    }
}

void TSerialOutConnection::Detach() {
    network_ = nullptr;
    state_ = 3;
}

int32_t TSerialOutConnection::Send(const uint8_t* data, int32_t length) {
    Pump();
    if (state_ == 3 || network_ == nullptr) {
        return -1;
    }
    // One message carries at most kMaxMessageData bytes: larger sends go out in pieces.
    int32_t offset = 0;
    // For 70000 bytes this queues 65530 and then 4470; a length of 0 still sends one empty
    // message.
    do {
        const int32_t piece = std::min<int32_t>(length - offset, kMaxMessageData);
        TSerialMessage message;
        message.type = msgSendData;
        message.connectionId = id_;
        message.data = TBuffer(data + offset, static_cast<uint32_t>(piece));
        if (!network_->QueueMessage(message)) {
            state_ = 3;
            return -1;
        }
        offset += piece;
    } while (offset < length);
    network_->WaitForLink();
    return length;
}

int32_t TSerialOutConnection::Receive(uint8_t* buffer, int32_t size) {
    Pump();
    // Data that arrived before the close can still be read; -1 follows once the buffer is empty.
    if (state_ == 3 && received_.Length() == 0) {
        return -1;
    }
    const uint32_t count = std::min<uint32_t>(received_.Length(), static_cast<uint32_t>(size));
    if (count != 0) {
        std::memcpy(buffer, received_.Data(), count);
        received_ = received_.Slice(count, TBuffer::kToEnd);
    }
    return static_cast<int32_t>(count);
}

uint32_t TSerialOutConnection::RemoteAddress() {
    return remoteAddress_;
}

int32_t TSerialOutConnection::State() {
    Pump();
    // Unread data counts as connected even after a close, so a caller that checks the state first
    // does not miss the rest.
    return received_.Length() != 0 ? 2 : state_;
}

TResult TSerialOutConnection::LastResult() {
    return TResult(static_cast<int32_t>(resultCode_));
}

void TSerialOutConnection::OnAccepted(uint32_t address) {
    remoteAddress_ = address;
    state_ = 2;
}

void TSerialOutConnection::OnStatus(uint32_t status) {
    resultCode_ = status;
    // Status 0 reports a successful open; any other value is a refusal, and its code stays
    // available through LastResult.
    state_ = status != 0 ? 3 : 2;
}

void TSerialOutConnection::OnData(const TBuffer& data) {
    received_.Append(data);
}
