#pragma once

#include <cstdint>

#include "agent/platform/buffer.h"

// Tunnel message types, as numbered on the wire.
enum : uint8_t {
    msgConnect = 1,
    msgListen = 2,
    msgAccepted = 3,
    msgStatus = 4,
    msgClosed = 5,
    msgClose = 6,
    msgRecvData = 7,
    msgSendData = 8,
    msgReset = 9,
};

// Largest body a message can have, and the data that fits into one.
inline constexpr uint32_t kMaxMessageBody = 65535;
inline constexpr uint32_t kMaxMessageData = kMaxMessageBody - 5;

// One tunnel message; fields a type does not use are 0 or empty. Type 0 means no message.
struct TSerialMessage {
    uint8_t type = 0;
    uint32_t connectionId = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t status = 0;
    TBuffer data;
};

// Body length (2 bytes) followed by the body, numbers big-endian.
TBuffer BuildMessage(const TSerialMessage& message);

// Takes the first complete message off the front of buffer, or answers type 0 and leaves the
// buffer alone when the message is not complete yet. Fields are read within the message's own
// body: a short body reads its missing fields as 0 and never reaches into the next message.
TSerialMessage ParseMessage(TBuffer& buffer);
