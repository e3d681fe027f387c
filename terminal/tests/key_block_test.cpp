/*
 * Pins down the 56-byte key block record and its 120-character text form, both plain and wrapped.
 * FillKeyBlock lays out the record: 32 header characters, 16 key bytes, 8 filler bytes. The text
 * keeps the first 8 header characters as they are, writes the other 48 bytes as hex, encrypted
 * first when wrapped, and ends with 16 digits, zeros when plain and a MAC when wrapped. Expected
 * values come from literals and from openssl run on the same record.
 */
#include "terminal/key_block.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/tests/support/openssl_tool.h"

namespace {

const auto kPinKey = BytesOfHex("00112233445566778899AABBCCDDEEFF");
const auto kKbpk = BytesOfHex("0123456789ABCDEFFEDCBA9876543210");
const auto kSlot9Key = BytesOfHex("89ABCDEF0123456789ABCDEF01234567");

std::string PlainBlock(const std::vector<uint8_t>& key, int type, uint8_t version) {
    char out[kKeyBlockTextLength + 1] = {};
    out[kKeyBlockTextLength] = '#';
    EXPECT_TRUE(BuildPlainKeyBlock(key.data(), type, version, out));
    EXPECT_EQ(out[kKeyBlockTextLength], '#');  // not terminated, nothing written beyond
    // Since the block has no terminator, the string must be built with an explicit length.
    return std::string(out, kKeyBlockTextLength);
}

std::string WrappedBlock(const std::vector<uint8_t>& kbpk, const std::vector<uint8_t>& key,
                         int type) {
    char out[kKeyBlockTextLength] = {};
    EXPECT_TRUE(BuildWrappedKeyBlock(kbpk.data(), key.data(), type, out));
    return std::string(out, kKeyBlockTextLength);
}

TEST(KeyBlockRecord, LayoutByOffset) {
    uint8_t record[kKeyBlockRecordSize];
    FillKeyBlock("30", 'G', kPinKey.data(), 7, record);
    const std::string text(reinterpret_cast<const char*>(record), 32);
    // Offsets in this text: usage at 5, mode at 8, sixteen zeros from 9, version at 25, N at 27
    // and 0032 at 28.
    EXPECT_EQ(text, "A012030TG000000000000000007N0032");
    EXPECT_EQ(HexOf(record + 32, 16), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(HexOf(record + 48, 8), "FFFFFFFFFFFFFFFF");
}

TEST(KeyBlockRecord, VersionKeepsItsLastTwoDigits) {
    uint8_t record[kKeyBlockRecordSize];
    FillKeyBlock("P0", 'E', kPinKey.data(), 99, record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 25, 2), "99");
    // Three digits do not fit the two-character field: 123 keeps 23, so versions 23 and 123 look
    // the same.
    FillKeyBlock("P0", 'E', kPinKey.data(), 123, record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 25, 2), "23");
}

struct CodeCase {
    int type;
    const char* header;
    const char* mode;
};

TEST(KeyBlockCodes, ByKeyType) {
    // The type selects both usage and mode: PIN gives P0 with E (45), MAC gives 30 with G (47),
    // KLK gives K0 with D (44).
    const CodeCase cases[] = {{kKeyTypePin, "A0120P0T", "45"},
                              {kKeyTypeMac, "A012030T", "47"},
                              {kKeyTypeKlk, "A0120K0T", "44"}};
    for (const CodeCase& c : cases) {
        const std::string block = PlainBlock(kPinKey, c.type, 1);
        EXPECT_EQ(block.substr(0, 8), c.header);
        EXPECT_EQ(block.substr(8, 2), c.mode);
    }
    char out[kKeyBlockTextLength] = {};
    // Unknown types are refused, and the buffer keeps its zero first byte, so a caller must check
    // the result before using it.
    EXPECT_FALSE(BuildPlainKeyBlock(kPinKey.data(), 3, 1, out));
    EXPECT_FALSE(BuildWrappedKeyBlock(kKbpk.data(), kPinKey.data(), 9, out));
    EXPECT_EQ(out[0], 0);
}

TEST(PlainKeyBlock, GoldenPinKeyVersion5) {
    const std::string golden =
        "A0120P0T"
        "45"
        "30303030303030303030303030303030"
        "3035"
        "4E"
        "30303332"
        "00112233445566778899AABBCCDDEEFF"
        "FFFFFFFFFFFFFFFF"
        "0000000000000000";
    ASSERT_EQ(golden.size(), kKeyBlockTextLength);
    EXPECT_EQ(PlainBlock(kPinKey, kKeyTypePin, 5), golden);
}

TEST(PlainKeyBlock, BodyIsUpperHexAndTailIsZeros) {
    for (int type = 0; type < 3; ++type) {
        const std::string block =
            PlainBlock(BytesOfHex("A1B2C3D4E5F60718293A4B5C6D7E8F90"), type, 42);
        // The tail starts at 8 + 2 x 48 = 104.
        EXPECT_EQ(block.substr(104), std::string(16, '0'));
        EXPECT_EQ(block.substr(8, 96).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
}

// Derived by hand from the layout (IV "A0120K0T", encryption key = KBPK xor 45, MAC key =
// KBPK xor 4D) and encrypted with openssl enc -des-ede-cbc.
constexpr const char* kWrappedGolden =
    "A0120K0T"
    "EC3339CE4B593D776145E28DC95977C0472EAFCC817A07F22D714B9DB3AA870C"
    "92129679DF19108AAAAD52EF555C69BA"
    "72C1E2DFD07C53A8";

TEST(WrappedKeyBlock, GoldenKlkWrap) {
    EXPECT_EQ(WrappedBlock(kKbpk, kSlot9Key, kKeyTypeKlk), kWrappedGolden);
}

TEST(WrappedKeyBlock, MatchesOpensslFromTheRecord) {
    uint8_t record[kKeyBlockRecordSize];
    FillKeyBlock("K0", 'D', kSlot9Key.data(), 0, record);
    std::vector<uint8_t> encKey(16), macKey(16);
    for (int i = 0; i < 16; ++i) {
        encKey[i] = kKbpk[i] ^ 0x45;
        macKey[i] = kKbpk[i] ^ 0x4D;
    }
    // The 8 clear header characters are the IV, which ties the ciphertext to them; bytes 8 to 55
    // are encrypted.
    const std::string iv = HexOf(record, 8);
    const std::vector<uint8_t> body(record + 8, record + 56);
    const auto ciphertext =
        OpensslEnc({"-des-ede-cbc", "-nopad", "-K", HexOf(encKey), "-iv", iv}, body);
    ASSERT_TRUE(ciphertext.has_value());
    // The MAC is taken over the ciphertext, not the plain body: it is encrypted again in CBC mode
    // under the MAC key with the same IV, and the last 8 bytes are kept.
    const auto chained =
        OpensslEnc({"-des-ede-cbc", "-nopad", "-K", HexOf(macKey), "-iv", iv}, *ciphertext);
    ASSERT_TRUE(chained.has_value());
    const std::string expected =
        "A0120K0T" + HexOf(*ciphertext) + HexOf(chained->data() + chained->size() - 8, 8);
    char out[kKeyBlockTextLength];
    FormatWrappedKeyBlock(record, kKbpk.data(), out);
    EXPECT_EQ(std::string(out, kKeyBlockTextLength), expected);
}

TEST(WrappedKeyBlock, SameRecordSameBlockAndUsageChangesAllCiphertext) {
    uint8_t record[kKeyBlockRecordSize];
    FillKeyBlock("K0", 'D', kSlot9Key.data(), 0, record);
    char first[kKeyBlockTextLength], second[kKeyBlockTextLength];
    FormatWrappedKeyBlock(record, kKbpk.data(), first);
    FormatWrappedKeyBlock(record, kKbpk.data(), second);
    EXPECT_EQ(std::string(first, 120), std::string(second, 120));

    // Just the usage changes, from K0 to P0. It lies in the header bytes used as IV, so the first
    // ciphertext block differs, and CBC chaining carries the difference through the other five.
    FillKeyBlock("P0", 'D', kSlot9Key.data(), 0, record);
    FormatWrappedKeyBlock(record, kKbpk.data(), second);
    for (int block = 0; block < 6; ++block) {
        EXPECT_NE(std::string(first + 8 + 16 * block, 16), std::string(second + 8 + 16 * block, 16))
            << "ciphertext block " << block;
    }
}

}  // namespace
