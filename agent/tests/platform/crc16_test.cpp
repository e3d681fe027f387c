#include "agent/platform/crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Bit by bit, straight from the polynomial: an independent check of the table.
uint16_t BitwiseCrc(const std::vector<uint8_t>& data) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : data) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

struct CrcCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t crc;
};

// The check value, and the link frames (kind, sequence, length, payload) that carry the
// CRCs a terminal expects: a DATA frame with a reset message, an ACK and a NAK.
TEST(Crc16Test, KnownValues) {
    const std::string digits = "123456789";
    const CrcCase cases[] = {
        {"check value", std::vector<uint8_t>(digits.begin(), digits.end()), 0x29B1},
        {"reset DATA frame", {0x41, 0x01, 0x07, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00}, 0x3B20},
        {"ACK frame", {0x06, 0x01, 0x00}, 0x4D0D},
        {"NAK frame", {0x15, 0x01, 0x00}, 0x573E},
        {"one zero byte", {0x00}, 0xE1F0},
    };
    for (const CrcCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Crc16Ccitt(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.crc);
        EXPECT_EQ(BitwiseCrc(c.bytes), c.crc);
    }
}

TEST(Crc16Test, NoBytesGiveTheInitialValue) {
    const uint8_t byte = 0x55;
    EXPECT_EQ(Crc16Ccitt(&byte, 0), 0xFFFF);
    EXPECT_EQ(Crc16Ccitt(&byte, -5), 0xFFFF);
    EXPECT_EQ(Crc16Ccitt(nullptr, 0), 0xFFFF);
}

TEST(Crc16Test, TableMatchesBitwiseOverRandomData) {
    std::mt19937 random(4711);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> data(random() % 600);
        for (uint8_t& b : data) {
            b = static_cast<uint8_t>(random());
        }
        ASSERT_EQ(Crc16Ccitt(data.data(), static_cast<int32_t>(data.size())), BitwiseCrc(data));
    }
}

}  // namespace
