/*
 * Checks single DES, two-key triple DES, and its CBC and MAC forms in two ways: against fixed
 * vectors, and against the openssl command-line tool on pseudo-random data. The vectors establish
 * the block cipher first; the triple-DES and CBC tests then build on it through identities, such
 * as equal key halves reducing to single DES. Values are compared as hex text, so a failure prints
 * readable blocks.
 */
#include "terminal/des.h"

#include <gtest/gtest.h>

#include <random>

#include "terminal/tests/support/openssl_tool.h"

namespace {

struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 46-3 and its validation vectors.
constexpr KnownAnswer kDesVectors[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"0123456789ABCDEF", "0000000000000000", "D5D44FF720683D0D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
};

TEST(Des, KnownAnswersBothWays) {
    for (const KnownAnswer& v : kDesVectors) {
        SCOPED_TRACE(v.key);
        const auto key = BytesOfHex(v.key);
        const auto plain = BytesOfHex(v.plain);
        uint8_t out[8];
        DesEncrypt(plain.data(), key.data(), out);
        EXPECT_EQ(HexOf(out, 8), v.cipher);
        DesDecrypt(out, key.data(), out);  // in place
        EXPECT_EQ(HexOf(out, 8), v.plain);
    }
}

TEST(Des, ParityBitsAreIgnored) {
    const auto key = BytesOfHex("0123456789ABCDEF");
    auto flipped = key;
    for (auto& b : flipped) {
        // Flips the lowest bit of each key byte. DES leaves those 8 of the 64 bits out of its key
        // schedule, so the result must not change.
        b ^= 1;
    }
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t a[8], b[8];
    DesEncrypt(block, key.data(), a);
    DesEncrypt(block, flipped.data(), b);
    EXPECT_EQ(HexOf(a, 8), HexOf(b, 8));
}

TEST(TripleDes, EqualHalvesGiveSingleDes) {
    for (const KnownAnswer& v : kDesVectors) {
        const auto key = BytesOfHex(v.key);
        auto block = BytesOfHex(v.plain);
        // With K1 = K2 the inner decryption undoes the first encryption, leaving E(K, x). Source
        // and destination are the same buffer, so this also covers encryption in place.
        TdesEncrypt(block.data(), key.data(), key.data(), block.data());
        EXPECT_EQ(HexOf(block), v.cipher);
    }
}

TEST(TripleDes, KnownAnswer) {
    // Two-key EDE: E(K1, D(K2, E(K1, x))) checked step by step with the single-DES vectors.
    const auto k1 = BytesOfHex("0123456789ABCDEF");
    // The halves differ here, so swapping K1 and K2 would be noticed, unlike in the test with
    // equal halves.
    const auto k2 = BytesOfHex("FEDCBA9876543210");
    const auto plain = BytesOfHex("0123456789ABCDE7");
    uint8_t out[8];
    TdesEncrypt(plain.data(), k1.data(), k2.data(), out);
    EXPECT_EQ(HexOf(out, 8), "7F1D0A77826B8AFF");
}

TEST(TripleDesCbc, OutputIsRoundedUpToWholeBlocksWithZeroPadding) {
    const auto k1 = BytesOfHex("0123456789ABCDEF");
    const auto k2 = BytesOfHex("FEDCBA9876543210");
    const uint8_t iv[8] = {};
    std::vector<uint8_t> data(20, 0xA5);
    // 20 bytes round up to 24; the 8 extra bytes are a guard that must keep 0xEE.
    std::vector<uint8_t> out(24 + 8, 0xEE);
    TdesCbcEncrypt(iv, data.data(), data.size(), k1.data(), k2.data(), out.data());
    EXPECT_EQ(out[24], 0xEE);  // nothing written beyond 24 bytes
    auto padded = data;
    padded.resize(24, 0);
    std::vector<uint8_t> expected(24);
    TdesCbcEncrypt(iv, padded.data(), 24, k1.data(), k2.data(), expected.data());
    EXPECT_EQ(HexOf(out.data(), 24), HexOf(expected));

    uint8_t mac[8];
    TdesCbcMac(iv, data.data(), data.size(), k1.data(), k2.data(), mac);
    // The MAC is the last ciphertext block of the same CBC run, at offset 24 - 8 = 16.
    EXPECT_EQ(HexOf(mac, 8), HexOf(expected.data() + 16, 8));
}

class OpensslCrossCheck : public ::testing::Test {
  protected:
    std::vector<uint8_t> Random(size_t n) {
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(random_());
        }
        return bytes;
    }
    // The fixed seed makes a failing round repeatable, and a fresh fixture per test restarts the
    // sequence.
    std::mt19937 random_{20241221};
};

TEST_F(OpensslCrossCheck, SingleDesBlocks) {
    for (int round = 0; round < 8; ++round) {
        const auto key = Random(8);
        const auto data = Random(64);
        // Single DES sits in the legacy provider of OpenSSL; naming one provider stops the default
        // from loading by itself, so both are listed. Without -nopad the tool would append a
        // padding block and return 72 bytes for 64.
        const auto expected = OpensslEnc(
            {"-des-ecb", "-provider", "legacy", "-provider", "default", "-nopad", "-K", HexOf(key)},
            data);
        ASSERT_TRUE(expected.has_value()) << "openssl enc -des-ecb failed";
        std::vector<uint8_t> ours(data.size());
        for (size_t i = 0; i < data.size(); i += 8) {
            DesEncrypt(data.data() + i, key.data(), ours.data() + i);
        }
        EXPECT_EQ(HexOf(ours), HexOf(*expected));
    }
}

TEST_F(OpensslCrossCheck, TripleDesCbcAndMac) {
    for (int round = 0; round < 8; ++round) {
        const auto key = Random(16);
        const auto iv = Random(8);
        const auto data = Random(48);
        const auto expected =
            OpensslEnc({"-des-ede-cbc", "-nopad", "-K", HexOf(key), "-iv", HexOf(iv)}, data);
        ASSERT_TRUE(expected.has_value()) << "openssl enc -des-ede-cbc failed";
        std::vector<uint8_t> ours(data.size());
        // One 16-byte key serves both sides: bytes 0 to 7 are K1 and 8 to 15 are K2, the order in
        // which the tool reads -K.
        TdesCbcEncrypt(iv.data(), data.data(), data.size(), key.data(), key.data() + 8,
                       ours.data());
        EXPECT_EQ(HexOf(ours), HexOf(*expected));
        uint8_t mac[8];
        TdesCbcMac(iv.data(), data.data(), data.size(), key.data(), key.data() + 8, mac);
        EXPECT_EQ(HexOf(mac, 8), HexOf(expected->data() + 40, 8));
    }
}

}  // namespace
