/*
 * Converts tunnel messages to and from their wire form, in which a 2-byte length precedes the
 * type, a 4-byte connection id and the fields of that type. Both directions group the types in the
 * same way, so a change to a layout must be made in both functions. The receiving side passes in
 * an accumulating buffer, from which complete messages are removed one at a time.
 */
#include "agent/network/serial_message.h"

TBuffer BuildMessage(const TSerialMessage& message) {
    TBuffer body;
    body.AppendByte(message.type);
    body.AppendU32BE(message.connectionId);
    switch (message.type) {
        case msgConnect:
        case msgAccepted:
            body.AppendU32BE(message.address);
            body.AppendU16BE(message.port);
            break;
        case msgListen:
            body.AppendU16BE(message.port);
            break;
        case msgStatus:
            body.AppendU32BE(message.status);
            break;
        case msgRecvData:
        case msgSendData:
            body.Append(message.data);
            break;
        default:
            break;
    }
    TBuffer out;
    // The prefix does not count itself: msgConnect has a body of 1 + 4 + 4 + 2 = 11 bytes and
    // takes 13 on the wire.
    out.AppendU16BE(static_cast<uint16_t>(body.Length()));
    out.Append(body);
    return out;
}

TSerialMessage ParseMessage(TBuffer& buffer) {
    TSerialMessage message;
    if (buffer.Length() < 2) {
        return message;
    }
    const uint32_t bodyLength = buffer.ReadU16BE(0);
    if (buffer.Length() < bodyLength + 2) {
        return message;
    }
    const TBuffer whole = buffer.Slice(0, bodyLength + 2);
    // A complete message whose body is under 5 bytes is still removed from the buffer, and comes
    // back as type 0.
    if (bodyLength >= 5) {
        message.type = whole.Data()[2];
        message.connectionId = whole.ReadU32BE(3);
        switch (message.type) {
            case msgConnect:
            case msgAccepted:
                message.address = whole.ReadU32BE(7);
                message.port = whole.ReadU16BE(11);
                break;
            case msgListen:
                message.port = whole.ReadU16BE(7);
                break;
            case msgStatus:
                message.status = whole.ReadU32BE(7);
                break;
            case msgRecvData:
            case msgSendData:
                message.data = whole.Slice(7, bodyLength - 5);
                break;
            default:
                break;
        }
    }
    buffer = buffer.Slice(bodyLength + 2, TBuffer::kToEnd);
    return message;
}
