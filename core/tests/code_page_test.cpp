#include "core/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"

namespace {

using coretest::Iconv;
using coretest::RunTool;

// Bytes come out in ascending order, each at most once, so one string covers a whole class of
// characters.
std::string AllBytes(bool (*keep)(int)) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (keep(b)) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

TEST(CodePage866, AllBytesAgreeWithIconv) {
    const std::string bytes = AllBytes([](int) { return true; });
    const std::string utf8 = Iconv("CP866", "UTF-8", bytes);
    EXPECT_EQ(Cp866ToUtf8(bytes), utf8);
    EXPECT_EQ(Utf8ToCp866(utf8), bytes);
    // The string checks could hide two errors that cancel out in length, so each byte also makes
    // its own trip through Unicode.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(UnicodeToCp866(Cp866ToUnicode(static_cast<uint8_t>(b))), b);
    }
}

TEST(CodePage1251, AllBytesAgreeWithIconv) {
    // 0x98 is unassigned in 1251: iconv refuses it, the program keeps it as U+0098.
    const std::string bytes = AllBytes([](int b) { return b != 0x98; });
    const std::string utf8 = Iconv("CP1251", "UTF-8", bytes);
    EXPECT_EQ(Cp1251ToUtf8(bytes), utf8);
    EXPECT_EQ(Utf8ToCp1251(utf8), bytes);
    // Octal 230 is 0x98. A pipeline's status is that of its last command, here iconv, so nonzero
    // means iconv refused the byte.
    EXPECT_EQ(RunTool({"sh", "-c", "printf '\\230' | iconv -f CP1251 -t UTF-8"}).status == 0,
              false);
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xC2\x98");
    EXPECT_EQ(Utf8ToCp1251("\xC2\x98"), "\x98");
}

// Invalid input costs one question mark per byte, so the two-byte overlong form gives two and the
// three-byte surrogate three; a valid character the page lacks gives just one.
TEST(CodePageUtf8, WhatTheTargetLacksBecomesAQuestionMark) {
    EXPECT_EQ(Utf8ToCp866("€"), "?");
    EXPECT_EQ(Utf8ToCp1251("╬"), "?");
    EXPECT_EQ(Utf8ToCp866("\xFF"), "?");            // not UTF-8
    EXPECT_EQ(Utf8ToCp866("\xD0"), "?");            // cut short
    EXPECT_EQ(Utf8ToCp866("\xC0\x80"), "??");       // overlong
    EXPECT_EQ(Utf8ToCp866("\xED\xA0\x80"), "???");  // surrogate
    EXPECT_EQ(Utf8ToCp866("Ёж 1"), "\xF0\xA6 1");
    EXPECT_EQ(Utf8ToCp1251("Ёж 1"), "\xA8\xE6 1");
}

// А-я only: Ё, ё and the other letters outside that run are not converted.
bool IsLetter866(int b) {
    return (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF);
}

bool IsLetter1251(int b) {
    return b >= 0xC0;
}

TEST(CodePageUtf16, BothByteOrdersAgreeWithIconv) {
    // ASCII, Cyrillic, a character beyond the first 65,536 (a surrogate pair) and line ends.
    const std::string utf8 = "ComPort=3\r\n[Модели]\r\nЁж=\xF0\x9F\x98\x80 \xE2\x84\x96\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string utf16 = Iconv("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE", utf8);
        EXPECT_EQ(utf16, Utf8ToUtf16(utf8, bigEndian));
        EXPECT_EQ(utf8, Utf16ToUtf8(utf16, bigEndian));
    }
}

TEST(CodePageUtf16, WhatIsNoCharacterKeepsItsCodeUnits) {
    // Lone surrogates (high, low, high at the end) come back as they were; an odd last byte is
    // no code unit; a malformed UTF-8 byte becomes U+FFFD.
    const std::string units{'A', '\0', '\0', '\xD8', 'B', '\0', '\0', '\xDC', '\x3D', '\xD8'};
    const std::string utf8 = Utf16ToUtf8(units, false);
    EXPECT_EQ(std::string("A\xED\xA0\x80") + "B\xED\xB0\x80" + "\xED\xA0\xBD", utf8);
    EXPECT_EQ(units, Utf8ToUtf16(utf8, false));
    EXPECT_EQ("A", Utf16ToUtf8(std::string("\0A\0", 3), true));
    EXPECT_EQ(std::string("\xFF\xFD\0A", 4), Utf8ToUtf16(std::string("\xC3") + "A", true));
}

TEST(LettersOnly, EveryLetterAgreesWithIconv) {
    const std::string letters866 = AllBytes(IsLetter866);
    const std::string as1251 = Iconv("CP866", "CP1251", letters866);
    // Both pages use one byte per character; equal sizes are what lets the loop pair bytes by
    // index.
    ASSERT_EQ(as1251.size(), letters866.size());
    for (size_t i = 0; i < letters866.size(); ++i) {
        EXPECT_EQ(CharTo1251(static_cast<uint8_t>(letters866[i])), static_cast<uint8_t>(as1251[i]))
            << std::hex << (letters866[i] & 0xFF);
    }
    const std::string letters1251 = AllBytes(IsLetter1251);
    const std::string as866 = Iconv("CP1251", "CP866", letters1251);
    ASSERT_EQ(as866.size(), letters1251.size());
    for (size_t i = 0; i < letters1251.size(); ++i) {
        EXPECT_EQ(CharTo866(static_cast<uint8_t>(letters1251[i])), static_cast<uint8_t>(as866[i]))
            << std::hex << (letters1251[i] & 0xFF);
    }
}

struct LetterPoint {
    const char* what;
    uint8_t from;
    uint8_t to;
};

// CharTo1251 of `from` is `to`.
const LetterPoint kTo1251Points[] = {
    {.what = "А", .from = 0x80, .to = 0xC0},
    {.what = "п", .from = 0xAF, .to = 0xEF},
    {.what = "р", .from = 0xE0, .to = 0xF0},
    {.what = "я", .from = 0xEF, .to = 0xFF},
    {.what = "Ё stays", .from = 0xF0, .to = 0xF0},
    {.what = "ё stays", .from = 0xF1, .to = 0xF1},
    {.what = "ў stays", .from = 0xF7, .to = 0xF7},
    {.what = "╕ stays", .from = 0xB8, .to = 0xB8},
    {.what = "║ stays", .from = 0xBA, .to = 0xBA},
    {.what = "┐ stays", .from = 0xBF, .to = 0xBF},
};

// CharTo866 of `from` is `to`.
const LetterPoint kTo866Points[] = {
    {.what = "А", .from = 0xC0, .to = 0x80},
    {.what = "п", .from = 0xEF, .to = 0xAF},
    {.what = "р", .from = 0xF0, .to = 0xE0},
    {.what = "я", .from = 0xFF, .to = 0xEF},
    {.what = "Ё stays", .from = 0xA8, .to = 0xA8},
    {.what = "ё stays", .from = 0xB8, .to = 0xB8},
    {.what = "є stays", .from = 0xBA, .to = 0xBA},
    {.what = "ї stays", .from = 0xBF, .to = 0xBF},
    {.what = "Ў stays", .from = 0xA1, .to = 0xA1},
};

TEST(LettersOnly, SpecifiedPoints) {
    for (const LetterPoint& point : kTo1251Points) {
        EXPECT_EQ(CharTo1251(point.from), point.to) << point.what;
    }
    for (const LetterPoint& point : kTo866Points) {
        EXPECT_EQ(CharTo866(point.from), point.to) << point.what;
    }
}

TEST(LettersOnly, EverythingElsePassesUnchanged) {
    for (int b = 0; b < 256; ++b) {
        if (!IsLetter866(b)) {
            EXPECT_EQ(CharTo1251(static_cast<uint8_t>(b)), b) << b;
        }
        if (!IsLetter1251(b)) {
            EXPECT_EQ(CharTo866(static_cast<uint8_t>(b)), b) << b;
        }
    }
    // A changeable array, because the conversion works in place: the second call starts from the
    // 1251 bytes the first one left there.
    char text[] = "Tag \x8F\xE0\xA8\xA2\xA5\xE2 \xB0";  // Привет in 866, then a shade
    EXPECT_STREQ(TextTo1251(text), "Tag \xCF\xF0\xE8\xE2\xE5\xF2 \xB0");
    EXPECT_STREQ(TextTo866(text), "Tag \x8F\xE0\xA8\xA2\xA5\xE2 \xB0");
}

}  // namespace
