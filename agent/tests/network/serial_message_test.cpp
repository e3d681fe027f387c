/*
 * Checks the conversion between TSerialMessage and its wire form: a two-byte length, high byte
 * first, then the type, a four-byte connection id and a body that depends on the type. One table
 * of rows drives both directions, so building and parsing are held to the same bytes. ParseMessage
 * takes one message from the front of the buffer and removes the bytes it used. Type 0 means that
 * no message came out, and the buffer's remaining length tells whether it is still incomplete or
 * was discarded.
 */
#include "agent/network/serial_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const TBuffer& b) {
    return Bytes(b.Data(), b.Data() + b.Length());
}
TBuffer ToBuffer(const Bytes& b) {
    return TBuffer(b.data(), static_cast<uint32_t>(b.size()));
}

// Sets only type and id. The rows rely on the remaining fields starting at zero, as status_ok does
// for its status.
TSerialMessage Make(uint8_t type, uint32_t id) {
    TSerialMessage m;
    m.type = type;
    m.connectionId = id;
    return m;
}

struct GoldenRow {
    const char* name;
    TSerialMessage message;
    Bytes wire;
};

// The length counts everything after itself: 0x0B for connect is 1 type byte + 4 id + 4 address +
// 2 port, so 13 bytes in total. The failed status 20001 appears as 0x4E21, which is 78 * 256 + 33.
std::vector<GoldenRow> GoldenRows() {
    TSerialMessage connect = Make(msgConnect, 1);
    connect.address = 0x0A000005;
    connect.port = 80;
    TSerialMessage status = Make(msgStatus, 1);
    TSerialMessage failed = Make(msgStatus, 2);
    failed.status = 20001;
    TSerialMessage listen = Make(msgListen, 3);
    listen.port = 8080;
    TSerialMessage accepted = Make(msgAccepted, 3);
    accepted.address = 0x0A01A8C0;  // 192.168.1.10 as an accepted socket reports it
    TSerialMessage data = Make(msgRecvData, 4);
    data.data = TBuffer("hi", 2);
    return {
        {"reset", Make(msgReset, 0), {0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00}},
        {"connect",
         connect,
         {0x00, 0x0B, 0x01, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x05, 0x00, 0x50}},
        {"status_ok", status, {0x00, 0x09, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"status_failed",
         failed,
         {0x00, 0x09, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x4E, 0x21}},
        {"listen", listen, {0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x03, 0x1F, 0x90}},
        {"accepted_last_octet_first",
         accepted,
         {0x00, 0x0B, 0x03, 0x00, 0x00, 0x00, 0x03, 0x0A, 0x01, 0xA8, 0xC0, 0x00, 0x00}},
        {"closed", Make(msgClosed, 5), {0x00, 0x05, 0x05, 0x00, 0x00, 0x00, 0x05}},
        {"close", Make(msgClose, 6), {0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x06}},
        {"recv_data", data, {0x00, 0x07, 0x07, 0x00, 0x00, 0x00, 0x04, 'h', 'i'}},
    };
}

class MessageGolden : public testing::TestWithParam<GoldenRow> {};

TEST_P(MessageGolden, BuildsTheWireBytes) {
    EXPECT_EQ(ToBytes(BuildMessage(GetParam().message)), GetParam().wire);
}

// Compares the fields a type does not carry as well, so parsing must leave those at their
// defaults. The empty buffer at the end shows that the whole message was consumed.
TEST_P(MessageGolden, ParsesTheWireBytesBack) {
    const GoldenRow& row = GetParam();
    TBuffer buffer = ToBuffer(row.wire);
    const TSerialMessage parsed = ParseMessage(buffer);
    EXPECT_EQ(parsed.type, row.message.type);
    EXPECT_EQ(parsed.connectionId, row.message.connectionId);
    EXPECT_EQ(parsed.address, row.message.address);
    EXPECT_EQ(parsed.port, row.message.port);
    EXPECT_EQ(parsed.status, row.message.status);
    EXPECT_EQ(ToBytes(parsed.data), ToBytes(row.message.data));
    EXPECT_EQ(buffer.Length(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tunnel, MessageGolden, testing::ValuesIn(GoldenRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseMessage, IncompleteMessageConsumesNothing) {
    // The length announces 11 bytes, so 13 are needed and only 8 are here. Each prefix, including
    // the empty one, must stay in the buffer untouched so that later bytes can complete the
    // message.
    const Bytes wire = {0x00, 0x0B, 0x01, 0x00, 0x00, 0x00, 0x01, 0x0A};
    for (size_t n = 0; n <= wire.size(); ++n) {
        TBuffer buffer = ToBuffer(Bytes(wire.begin(), wire.begin() + n));
        EXPECT_EQ(ParseMessage(buffer).type, 0) << n << " bytes";
        EXPECT_EQ(buffer.Length(), n);
    }
}

TEST(ParseMessage, BodyShorterThanFiveIsConsumedAsNoMessage) {
    // Three bytes cannot hold a type and an id. The length and those three are removed, 5 of the 8
    // bytes, and although the first of them is the reset type no reset is reported.
    TBuffer buffer = ToBuffer({0x00, 0x03, 0x09, 0x00, 0x00, 0x00, 0x05, 0x09});
    EXPECT_EQ(ParseMessage(buffer).type, 0);
    EXPECT_EQ(buffer.Length(), 3u);
}

TEST(ParseMessage, ShortMessageNeverReadsTheNextOne) {
    // A connect without its address, followed by a status message.
    TBuffer buffer = ToBuffer({0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x07,  //
                               0x00, 0x09, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    // The first length covers only type and id, so address and port must come out as 0 instead of
    // being read from the status message. The second parse proves that its bytes are still whole.
    const TSerialMessage first = ParseMessage(buffer);
    EXPECT_EQ(first.type, msgConnect);
    EXPECT_EQ(first.connectionId, 7u);
    EXPECT_EQ(first.address, 0u);
    EXPECT_EQ(first.port, 0u);
    const TSerialMessage second = ParseMessage(buffer);
    EXPECT_EQ(second.type, msgStatus);
    EXPECT_EQ(second.connectionId, 1u);
}

TEST(ParseMessage, LargestBodiesAreParsedOnceComplete) {
    // The two largest lengths a 16-bit field can hold. The 32-bit type matters: body + 2 is 65537
    // for the second one and would wrap in 16 bits.
    for (uint32_t body : {65534u, 65535u}) {
        Bytes wire = {
            static_cast<uint8_t>(body >> 8), static_cast<uint8_t>(body), msgSendData, 0, 0, 0, 9};
        wire.resize(body + 2, 0x5A);
        // Holds back the last byte, so the first parse must find the message incomplete; appending
        // that byte completes it.
        TBuffer buffer = ToBuffer(Bytes(wire.begin(), wire.end() - 1));
        EXPECT_EQ(ParseMessage(buffer).type, 0);
        buffer.AppendByte(0x5A);
        const TSerialMessage m = ParseMessage(buffer);
        EXPECT_EQ(m.type, msgSendData);
        // Type and id take 5 bytes of the body, which leaves 65529 and 65530 bytes of data.
        EXPECT_EQ(m.data.Length(), body - 5);
        EXPECT_EQ(buffer.Length(), 0u);
    }
}

TEST(ParseMessage, TwoMessagesInOneBufferComeOutInTurn) {
    TBuffer buffer = ToBuffer({0x00, 0x05, 0x06, 0x00, 0x00, 0x00, 0x01,  //
                               0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(ParseMessage(buffer).type, msgClose);
    EXPECT_EQ(ParseMessage(buffer).type, msgReset);
    // An empty buffer answers type 0, which is how a caller's loop knows it is done.
    EXPECT_EQ(ParseMessage(buffer).type, 0);
}

}  // namespace
