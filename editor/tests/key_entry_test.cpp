// The key dialog's rules without a window: components, check values against known DES results,
// the key's XOR, the kept serial characters and the proposal, the version.
#include "editor/device/key_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text_utils.h"

namespace {

std::string HexOfKey(const TKeyBytes& key) {
    std::string text(2 * key.Size(), '\0');
    BytesToHex(key.Data(), text.data(), key.Size());
    return text;
}

TEST(KeyEntry, ComponentStopsAtTheFirstNonHexCharacter) {
    struct Case {
        const char* text;
        size_t cut;
    };
    const Case cases[] = {
        {"", std::string::npos},
        {"0123456789ABCDEF", std::string::npos},
        {"12G", 2},
        {"G", 0},
        {"12 4", 2},
        {"ab", 0},  // the field turns letters to upper case before the check
        {"ABCDEF0Z9", 7},
        {"12-34", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstNonHexCharacter(c.text), c.cut) << c.text;
    }
}

TEST(KeyEntry, CheckValuesOfCompleteComponents) {
    struct Case {
        const char* component;
        const char* check;
    };
    // Known results: the first two bytes of 8 zero bytes under DES (16 digits) or two-key triple
    // DES (32 digits), as openssl gives them.
    const Case cases[] = {
        {"0123456789ABCDEF", "D5D4"},
        {"133457799BBCDFF1", "948A"},
        {"FEDCBA9876543210", "A68C"},
        {"0123456789ABCDEFFEDCBA9876543210", "08D7"},
        {"00112233445566778899AABBCCDDEEFF", "FB09"},
        // Equal halves: triple DES with K1 = K2 is single DES under K1.
        {"0123456789ABCDEF0123456789ABCDEF", "D5D4"},
        {"133457799BBCDFF1133457799BBCDFF1", "948A"},
        // Not complete, or not hexadecimal: no check value.
        {"0123456789ABCDE", ""},
        {"0123456789ABCDEF0", ""},
        {"0123456789ABCDEG", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComponentCheckValue(c.component), c.check) << c.component;
    }
}

TEST(KeyEntry, KeyIsTheXorOfThreeComponents) {
    struct Case {
        int length;
        const char* c1;
        const char* c2;
        const char* c3;
        const char* key;
    };
    const Case cases[] = {
        {16, "0123456789ABCDEF", "FEDCBA9876543210", "0F0F0F0F0F0F0F0F", "F0F0F0F0F0F0F0F0"},
        {16, "0123456789ABCDEF", "0000000000000000", "0000000000000000", "0123456789ABCDEF"},
        {16, "1111111111111111", "1111111111111111", "1111111111111111", "1111111111111111"},
        {32, "00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100",
         "0123456789ABCDEFFEDCBA9876543210", "FEDCBA98765432100123456789ABCDEF"},
    };
    for (const Case& c : cases) {
        TKeyBytes key;
        CombineComponents(c.c1, c.c2, c.c3, c.length, key);
        EXPECT_EQ(key.Size(), static_cast<size_t>(c.length / 2));
        EXPECT_EQ(HexOfKey(key), c.key) << c.c1;
    }
}

TEST(KeyEntry, KeyBytesAreWipedWhenTheyGo) {
    TKeyBytes key;
    CombineComponents("0123456789ABCDEF", "0000000000000000", "0000000000000000", 16, key);
    key.Wipe();
    EXPECT_EQ(key.Size(), 0u);
    key.Resize(16);
    EXPECT_EQ(HexOfKey(key), std::string(32, '0'));

    std::string text = "0123456789ABCDEF";
    const char* storage = text.data();
    WipeText(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(std::string(storage, 16), std::string(16, '\0'));
}

TEST(KeyEntry, KeptSerialCharactersAndTheProposal) {
    struct Case {
        const char* typed;
        const char* kept;
        const char* proposal;
    };
    const Case cases[] = {
        {"12345", "12345", "123-45"},
        {"ab-c 12", "ABC12", "ABC-12"},
        {"123456", "123456", "123-456-"},
        {"12345678", "12345678", "123-456-78"},
        {"123-456-789", "123456789", "123-456-789"},
        {"C00123456789", "C00123456789", "C00-123-456"},
        {"abc!def?ghi.jkl", "ABCDEFGHIJKL", "ABC-DEF-GHI"},
        {"Ж12345", "12345", "123-45"},  // only Latin letters and digits are kept
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::string kept = KeptSerialCharacters(c.typed);
        EXPECT_EQ(kept, c.kept) << c.typed;
        EXPECT_EQ(SerialProposal(kept), c.proposal) << c.typed;
    }
}

TEST(KeyEntry, LongSerialFieldsAreCut) {
    // The field holds 35 characters; at most 27 of them are kept.
    EXPECT_EQ(KeptSerialCharacters(std::string(40, '7')), std::string(27, '7'));
    EXPECT_EQ(KeptSerialCharacters(std::string(30, '-') + "123456789"), "12345");
}

TEST(KeyEntry, VersionIsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        int version;
    };
    const Case cases[] = {{"", 0},    {"0", 0},  {"00", 0}, {"1", 1}, {"07", 7},
                          {"99", 99}, {"5 ", 5}, {" 5", 0}, {"x1", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(KeyVersion(c.text), c.version) << '"' << c.text << '"';
    }
}

TEST(KeyEntry, BlankDeviceSerialNumbers) {
    EXPECT_TRUE(SerialNumberIsBlank("C00000000000"));
    EXPECT_TRUE(SerialNumberIsBlank("000000000000"));
    EXPECT_TRUE(SerialNumberIsBlank("ABC000000000"));
    EXPECT_FALSE(SerialNumberIsBlank("C00000000001"));
    EXPECT_FALSE(SerialNumberIsBlank("C00100000000"));
}

TEST(KeyEntry, HexLengthOfTheLengthChoice) {
    EXPECT_EQ(KeyHexLength(0), 16);
    EXPECT_EQ(KeyHexLength(1), 32);
}

}  // namespace
