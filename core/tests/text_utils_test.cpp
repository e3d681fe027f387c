/*
 * Checks text, number, digit and byte-order helpers against fixed inputs and exact results. The
 * tests share no state, but steps inside one test often build on the bytes or text left by the
 * step before, so their order matters. Many cases sit at an edge: the terminator, an output that
 * is too small, a number that is too large, or a character that does not belong.
 */
#include "core/text_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(HexText, BytesToHexAndBack) {
    const uint8_t bytes[] = {0x0A, 0xFF};
    char text[5] = {};
    EXPECT_EQ(BytesToHex(bytes, text, 2), text + 4);
    EXPECT_STREQ(text, "0AFF");
    uint8_t out[2] = {0x55, 0x55};
    EXPECT_EQ(HexToBytes("0AFF", out, 4), 0u);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    // HexToBytes returns how many characters it left unconverted. Lower case is not accepted, so
    // the a in the first pair leaves all 4, and a bad second pair leaves 2.
    EXPECT_EQ(HexToBytes("0aFF", out, 4), 4u);
    EXPECT_EQ(out[0], 0x00);  // cleared where the stop happened
    EXPECT_EQ(HexToBytes("0AfF", out, 4), 2u);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(HexToBytes("0AFf", out, 4), 2u);
    EXPECT_EQ(out[1], 0xF0);  // high nibble kept when only the second character was bad
}

TEST(HexText, OddCountNeverReadsPastIt) {
    // Exactly three characters in memory of their own: the fourth does not exist.
    std::vector<char> text = {'A', 'B', 'C'};
    uint8_t out[2] = {};
    // The pair AB makes one byte and the lone C becomes a high nibble, 0xC0, with 1 character
    // reported as left over.
    EXPECT_EQ(HexToBytes(text.data(), out, 3), 1u);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xC0);
}

TEST(HexText, DigitsAndPairs) {
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('f'), 0);
    EXPECT_EQ(HexPairToByte('9', 'C'), 0x9C);
    // The first pair is the low byte: 34 and 12 make 0x1234.
    EXPECT_EQ(HexQuadToWord("3412"), 0x1234);
    EXPECT_TRUE(IsHexText("0aF9", 4));
    EXPECT_FALSE(IsHexText("0aG9", 4));
    EXPECT_TRUE(IsHexText("0aG9", 2));
}

TEST(HexText, HexToDigitText) {
    char out[16];
    // Pairs are character codes: 31 and 32 give 1 and 2, the space 20 is skipped, 33 gives 3, and
    // 00 ends the text with result 0.
    EXPECT_EQ(HexToDigitText("3132203300", out, sizeof out), 0);
    EXPECT_STREQ(out, "123");
    // 0x41 is no digit, so it stops the conversion and is itself the result; the digits before it
    // stay.
    EXPECT_EQ(HexToDigitText("31324135", out, sizeof out), 0x41);
    EXPECT_STREQ(out, "12");
    EXPECT_EQ(HexToDigitText("313233", out, 3), -1);  // room for two digits only
    EXPECT_STREQ(out, "12");
    // A lone character at the end: the terminator is not read past.
    EXPECT_EQ(HexToDigitText("312", out, sizeof out), 0);
    EXPECT_STREQ(out, "1");
}

TEST(Checks, XorAndDigits) {
    const uint8_t frame[] = {0x02, 0x31, 0x32, 0x03};
    // 0x31 ^ 0x32 is 0x03, which cancels the closing 0x03 and leaves the 0x02.
    EXPECT_EQ(XorChecksum(frame, 4), 0x02);
    EXPECT_EQ(XorChecksum(frame, 0), 0);
    EXPECT_EQ(XorChecksum(frame, -3), 0);
    char digits[8] = {};
    IntToDigits(42, digits, 4);
    EXPECT_STREQ(digits, "0042");
    // Without the clearing, the last digit of 0042 could remain behind the three-digit result.
    std::memset(digits, 0, sizeof digits);
    IntToDigits(12345, digits, 3);
    EXPECT_STREQ(digits, "345");
}

TEST(Compare, NoCase) {
    EXPECT_EQ(CompareNoCase("Tag", "TAG"), 0);
    EXPECT_EQ(CompareNoCase("abc", "abd"), -1);
    EXPECT_EQ(CompareNoCase("abd", "ABC"), 1);
    EXPECT_EQ(CompareNoCase("ab", "abc"), -1);
    EXPECT_EQ(CompareNoCase("\xE0", "a"), -1);  // bytes compare as signed characters
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCY", 3), 0);
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCY", 4), -1);
}

TEST(IpAddress, Parse) {
    const struct {
        const char* text;
        bool ok;
        uint32_t address;
    } rows[] = {
        {"192.168.1.10", true, 0x0A01A8C0},
        {"1.2.3.4.5", true, 0x04030201},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"1.2.3", false, 0x77},
        {"1..3.4", false, 0x77},
        {"", false, 0x77},
        {"1.2.3.", false, 0x77},
        {"1.2.256.4", false, 0x0201},
        {"1.x.3.4", false, 0x01},
        {"99999999999.1.1.1", false, 0},
    };
    for (const auto& row : rows) {
        uint32_t address = 0x77;
        EXPECT_EQ(ParseIpAddress(row.text, &address), row.ok) << row.text;
        EXPECT_EQ(address, row.address) << row.text;
    }
    uint32_t address = 0;
    EXPECT_FALSE(ParseIpAddress(nullptr, &address));
}

TEST(Decimal, ParseAndOverflow) {
    EXPECT_EQ(ParseDecimal("0042", 4), 42);
    EXPECT_EQ(ParseDecimal("0042", 2), 0);
    EXPECT_EQ(ParseDecimal("4294967295", 10), 4294967295LL);
    EXPECT_EQ(ParseDecimal("4294967296", 10), -1);
    EXPECT_EQ(ParseDecimal("12a", 3), -1);
    EXPECT_EQ(ParseDecimal("12", 5), -1);  // stops at the terminator
    // 4294967290 + 6 is 4294967296, one more than 32 bits hold, while adding 5 just fits. For
    // 429496730 the multiplication by ten is already too large.
    EXPECT_TRUE(WouldOverflowDecimal(429496729, '6'));
    EXPECT_FALSE(WouldOverflowDecimal(429496729, '5'));
    EXPECT_TRUE(WouldOverflowDecimal(429496730, '0'));
}

TEST(Decimal, StrToWith32BitLong) {
    char* end = nullptr;
    EXPECT_EQ(StrToU32("4294967295", &end, 10), 4294967295u);
    EXPECT_EQ(StrToU32("4294967296", &end, 10), 4294967295u);
    // The minus sign is applied modulo 2^32, so -1 becomes the largest value, the same result as
    // the clamped overflow above.
    EXPECT_EQ(StrToU32("-1", &end, 10), 4294967295u);
    EXPECT_EQ(StrToU32("  ff", &end, 16), 255u);
    EXPECT_EQ(StrToU32("0x1F", &end, 16), 31u);
    EXPECT_EQ(StrToU32("1FFFFFFFF", &end, 16), 4294967295u);
    const char* text = "  12abc";
    EXPECT_EQ(StrToU32(text, &end, 10), 12u);
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(StrToU32("xyz", &end, 10), 0u);
    EXPECT_STREQ(end, "xyz");
    EXPECT_EQ(StrToI32("2147483648", &end, 10), INT32_MAX);
    EXPECT_EQ(StrToI32("-2147483648", &end, 10), INT32_MIN);
    EXPECT_EQ(StrToI32("-2147483649", &end, 10), INT32_MIN);
    EXPECT_EQ(StrToI32("-17", &end, 10), -17);
}

TEST(Characters, Classes) {
    EXPECT_TRUE(IsDecimalDigit('0'));
    EXPECT_FALSE(IsDecimalDigit('a'));
    for (char ch : std::string("\t\n\r ")) {
        EXPECT_TRUE(IsBlankChar(ch));
    }
    EXPECT_FALSE(IsBlankChar('\v'));
    for (char ch : std::string("(),-.")) {
        EXPECT_TRUE(IsPunctuationChar(ch));
    }
    EXPECT_FALSE(IsPunctuationChar('+'));
    EXPECT_TRUE(IsUpperHexDigit('F'));
    EXPECT_FALSE(IsUpperHexDigit('f'));
    EXPECT_TRUE(IsHexDigit('f'));
    EXPECT_TRUE(IsPrintableAscii(' '));
    EXPECT_TRUE(IsPrintableAscii('~'));
    EXPECT_FALSE(IsPrintableAscii('\x7F'));
    EXPECT_FALSE(IsPrintableAscii('\x80'));
    EXPECT_TRUE(IsPrintableText("Ab 1"));
    EXPECT_FALSE(IsPrintableText(""));
    EXPECT_FALSE(IsPrintableText("A\tB"));
    const char* text = "abcb";
    EXPECT_EQ(FindChar(text, 'b'), text + 1);
    EXPECT_EQ(FindChar(text, 'x'), nullptr);
    EXPECT_EQ(FindChar(nullptr, 'x'), nullptr);
}

TEST(TextEditing, InPlace) {
    char text[32];
    std::strcpy(text, "a-b-c");
    EXPECT_STREQ(RemoveChar(text, '-'), "abc");
    std::strcpy(text, " a b  ");
    EXPECT_STREQ(RemoveSpaces(text), "ab");
    std::strcpy(text, "   a   b  c   ");
    // Runs shrink to one space and both ends are trimmed, so a text of only spaces becomes empty.
    EXPECT_STREQ(SqueezeSpaces(text), "a b c");
    std::strcpy(text, "    ");
    EXPECT_STREQ(SqueezeSpaces(text), "");
    char upper[4] = {};
    CopyUpperCase(upper, "aB1z", 3);
    EXPECT_STREQ(upper, "AB1");
}

TEST(TextEditing, Lines) {
    EXPECT_EQ(CountLines(nullptr), 0);
    EXPECT_EQ(CountLines(""), 0);
    EXPECT_EQ(CountLines("one"), 1);
    EXPECT_EQ(CountLines("\rone"), 1);
    EXPECT_EQ(CountLines("one\r\ntwo\r\nthree"), 3);
    char out[32];
    // Lines count from 0, so this takes the second and third. Each keeps its carriage return,
    // which makes 4 + 6 = 10 characters.
    EXPECT_EQ(CopyLines("one\rtwo\rthree\rfour", out, sizeof out, 1, 2), 10u);
    EXPECT_STREQ(out, "two\rthree\r");
    EXPECT_EQ(CopyLines("one\rtwo", out, sizeof out, 5, 1), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(CopyLines("one\rtwo\r", out, 4, 0, 2), 3u);  // cut to the room given
    EXPECT_STREQ(out, "one");
}

TEST(TextEditing, GroupWithSpaces) {
    char text[32];
    std::strcpy(text, "12345678");
    EXPECT_EQ(GroupWithSpaces(text, 4, sizeof text), 9u);
    EXPECT_STREQ(text, "1234 5678");
    std::strcpy(text, "123456789");
    EXPECT_EQ(GroupWithSpaces(text, 4, sizeof text), 11u);
    EXPECT_STREQ(text, "1234 5678 9");
    std::strcpy(text, "123456789");
    // Nine digits, two spaces and the terminator need 12 bytes. With 11 the second space is left
    // out and no digit is lost.
    EXPECT_EQ(GroupWithSpaces(text, 4, 11), 10u);  // room for one space only
    EXPECT_STREQ(text, "1234 56789");
}

TEST(TextEditing, MaskBeforePoint) {
    char out[32];
    EXPECT_EQ(MaskBeforePoint(out, sizeof out, "12345678.9"), 11u);
    EXPECT_STREQ(out, "**** **** .");
    MaskBeforePoint(out, sizeof out, "1234.56");
    EXPECT_STREQ(out, "**** :");
    MaskBeforePoint(out, sizeof out, "1234.5678");
    EXPECT_STREQ(out, "****");
    // Without a point nothing is masked; the digits are only grouped.
    MaskBeforePoint(out, sizeof out, "123456");
    EXPECT_STREQ(out, "1234 56");
    EXPECT_EQ(MaskBeforePoint(out, 4, "123456"), 3u);
    EXPECT_STREQ(out, "123");
}

TEST(Formatting, TenthsPercent) {
    char out[16];
    FormatTenthsPercent(125, out, sizeof out);
    EXPECT_STREQ(out, "12.5%");
    // The whole part is 0 here, so the sign has to be written separately from it.
    FormatTenthsPercent(-5, out, sizeof out);
    EXPECT_STREQ(out, "-0.5%");
    // The lowest 16-bit value has no positive counterpart in 16 bits, so its digits need a wider
    // type.
    FormatTenthsPercent(-32768, out, sizeof out);
    EXPECT_STREQ(out, "-3276.8%");
    // Cut to the output: the length is what the output holds, not what would have been.
    EXPECT_EQ(FormatTenthsPercent(-32768, out, 5), 4);
    EXPECT_STREQ(out, "-327");
    EXPECT_EQ(FormatTenthsPercent(125, out, sizeof out), 5);
    EXPECT_EQ(FormatTenthsPercent(125, out, 0), 0);
}

TEST(Formatting, NextCharInGroup) {
    const char* const groups[] = {"abc", "0123456789", nullptr};
    EXPECT_EQ(NextCharInGroupByOne('a', groups), 'b');
    EXPECT_EQ(NextCharInGroupByOne('c', groups), 'a');
    // Steps wrap round within the group: from 8, three steps pass 9 and 0 and reach 1. A negative
    // count goes the other way.
    EXPECT_EQ(NextCharInGroup('8', groups, 3), '1');
    EXPECT_EQ(NextCharInGroup('1', groups, -3), '8');
    EXPECT_EQ(NextCharInGroupByOne('z', groups), 'z');
}

TEST(CardNumbers, Luhn) {
    // The x holds the place of the check digit and adds nothing. Doubling every second digit from
    // the right, less 9 where that exceeds 9, gives a sum of 67, and 3 brings it to 70.
    EXPECT_EQ(LuhnCheckDigit("7992739871x"), '3');
    EXPECT_EQ(LuhnCheckDigit("7992 7398 71x"), '3');
    EXPECT_EQ(LuhnCheckDigit("x"), '0');
}

TEST(CardNumbers, Format) {
    char out[32];
    const size_t length = FormatCardNumber('7', 0x0100002A, out, sizeof out, false);
    // Sixteen digits, four spaces and the check digit make 21. The 0x2A appears as the 42 in the
    // fourth group.
    EXPECT_EQ(length, 21u);
    EXPECT_EQ(std::string(out, 20), "9643 0017 0000 0042 ");
    EXPECT_EQ(out[20], LuhnCheckDigit("96430017000000420"));
    const std::string grouped = out;
    EXPECT_EQ(FormatCardNumber('7', 0x0100002A, out, sizeof out, true), 17u);
    EXPECT_EQ(std::string(out), "9643001700000042" + std::string(1, grouped[20]));
    // Seventeen characters need an eighteenth byte for the terminator, so the call refuses with 0
    // instead of cutting the number.
    EXPECT_EQ(FormatCardNumber('7', 0x0100002A, out, 17, true), 0u);
}

TEST(Bcd, Packing) {
    uint8_t bcd[4] = {};
    // An odd count gets a leading zero digit, so 12345 is packed as 01 23 45.
    EXPECT_EQ(DigitsToBcd("12345", 5, bcd, sizeof bcd), 3u);
    EXPECT_EQ(bcd[0], 0x01);
    EXPECT_EQ(bcd[1], 0x23);
    EXPECT_EQ(bcd[2], 0x45);
    EXPECT_EQ(DigitsToBcd("1234", 4, bcd, 1), 0u);
    EXPECT_EQ(DigitsToBcd("12a4", 4, bcd, sizeof bcd), 0u);
    char digits[8];
    std::memset(digits, 'x', sizeof digits);
    EXPECT_EQ(BcdToDigits(bcd, 3, digits, sizeof digits), 6u);
    // This text also shows that the two refused calls above left the packed bytes as they were.
    EXPECT_STREQ(digits, "012345");
    std::memset(digits, 'x', sizeof digits);
    EXPECT_EQ(BcdToDigits(bcd, 3, digits, 6), 6u);
    EXPECT_EQ(digits[6], 'x');  // no room for the terminator: none written
    EXPECT_EQ(BcdToDigits(bcd, 3, digits, 5), 0u);
}

TEST(LookAlike, EveryCyrillicLetterBecomesPrintableAscii) {
    for (int ch = 0x80; ch <= 0xAF; ++ch) {
        EXPECT_TRUE(IsPrintableAscii(static_cast<char>(LookAlikeLatin(static_cast<uint8_t>(ch)))));
    }
    for (int ch = 0xE0; ch <= 0xEF; ++ch) {
        EXPECT_TRUE(IsPrintableAscii(static_cast<char>(LookAlikeLatin(static_cast<uint8_t>(ch)))));
    }
    EXPECT_EQ(LookAlikeLatin(0x80), 'A');  // А
    EXPECT_EQ(LookAlikeLatin(0xA0), 'A');  // а folds to А
    EXPECT_EQ(LookAlikeLatin(0xE1), 'C');  // с folds to С
    EXPECT_EQ(LookAlikeLatin('z'), 'z');
    // 0xB0 lies outside both ranges tested above and comes back unchanged. In code page 866 the
    // bytes from 0xB0 to 0xDF are drawing characters, not letters.
    EXPECT_EQ(LookAlikeLatin(0xB0), 0xB0);
    char text[] = "\x8C\x88\x90 1";  // МИР
    EXPECT_STREQ(ToLookAlikeLatin(text), "MNP 1");
}

TEST(ByteOrder, Family) {
    uint8_t bytes[4];
    PutU32LE(bytes, 0x12345678);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(GetU32LE(bytes), 0x12345678u);
    EXPECT_EQ(GetU16LE(bytes), 0x5678);
    EXPECT_EQ(GetU32BE(bytes), 0x78563412u);
    EXPECT_EQ(GetU16BE(bytes), 0x7856);
    PutU16BE(bytes, 0xABCD);
    EXPECT_EQ(bytes[0], 0xAB);
    PutU32BE(bytes, 0x01020304);
    EXPECT_EQ(bytes[3], 0x04);
    PutU16LE(bytes, 0xABCD);
    EXPECT_EQ(bytes[0], 0xCD);
    uint16_t w = 0;
    uint32_t d = 0;
    LoadU16FromLE(&w, bytes);
    EXPECT_EQ(w, 0xABCD);
    LoadU16FromBE(&w, bytes);
    EXPECT_EQ(w, 0xCDAB);
    PutU32LE(bytes, 7);
    LoadU32FromLE(&d, bytes);
    EXPECT_EQ(d, 7u);
    LoadU32FromBE(&d, bytes);
    EXPECT_EQ(d, 0x07000000u);
    d = 0x11223344;
    StoreU32AsLE(bytes, &d);
    EXPECT_EQ(bytes[0], 0x44);
    w = 0x5566;
    StoreU16AsLE(bytes, &w);
    EXPECT_EQ(bytes[0], 0x66);

    // Offsets 1 to 4 take the 32-bit value, 5 and 6 the 16-bit one, and 7 and 8 its copy, which
    // uses up the nine bytes.
    uint8_t unaligned[9] = {};
    StoreU32(unaligned + 1, 0xDEADBEEF);
    EXPECT_EQ(LoadU32(unaligned + 1), 0xDEADBEEFu);
    StoreU16(unaligned + 5, 0xBEEF);
    EXPECT_EQ(LoadU16(unaligned + 5), 0xBEEF);
    EXPECT_EQ(CompareStoredU32(0xDEADBEEF, unaligned + 1), 0);
    // The sign is that of the stored value against the argument: 0xDEADBEEF is above 1, giving 1,
    // and 0xBEEF is below 0xFFFF, giving -1.
    EXPECT_EQ(CompareStoredU32(1, unaligned + 1), 1);
    EXPECT_EQ(CompareStoredU16(0xFFFF, unaligned + 5), -1);
    // Source and target overlap by three bytes, so the helper cannot be a plain memcpy between the
    // two places.
    Copy4Bytes(unaligned, unaligned + 1);
    EXPECT_EQ(LoadU32(unaligned), 0xDEADBEEFu);
    Copy2Bytes(unaligned + 7, unaligned + 5);
    EXPECT_EQ(LoadU16(unaligned + 7), 0xBEEF);
    Clear4Bytes(unaligned);
    Clear2Bytes(unaligned + 7);
    EXPECT_EQ(LoadU32(unaligned), 0u);
    EXPECT_EQ(LoadU16(unaligned + 7), 0);
    const uint32_t one = 1;
    EXPECT_EQ(HostIsBigEndian(), reinterpret_cast<const uint8_t*>(&one)[0] == 0);
}

}  // namespace
