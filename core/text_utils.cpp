/*
 * Converts between bytes, hex, decimal digits, BCD and display text, and tests or reshapes short
 * strings. The functions keep no state between calls, so they can be used in any order. Results go
 * into memory the caller provides or replace the text in place. Where a function takes an output
 * size it keeps within it, either cutting the result or refusing; the others rely on the caller
 * for enough room. Character tests compare plain ranges and do not depend on the locale.
 */
#include "core/text_utils.h"

#include <cstdio>
#include <cstring>

namespace {
char UpperAscii(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
}  // namespace

// Writes two characters a byte and no terminator. The returned pointer is just past the last one,
// so the caller can go on writing there or end the text.
char* BytesToHex(const uint8_t* bytes, char* output, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        *output++ = kDigits[bytes[i] >> 4];
        *output++ = kDigits[bytes[i] & 0x0F];
    }
    return output;
}

// count is a number of hex digits, not bytes, and the result is how many were left unconverted, 0
// meaning all. "12G4" with count 4 stores 12 and 00 and returns 2. An odd count stores its last
// digit as a high nibble and returns 1: "123" gives 12 30. Lower-case digits stop the conversion.
size_t HexToBytes(const char* text, uint8_t* output, size_t count) {
    size_t remaining = count;
    while (remaining > 0) {
        *output = 0;
        if (!IsUpperHexDigit(text[0])) {
            return remaining;
        }
        *output = static_cast<uint8_t>(HexDigitValue(text[0]) << 4);
        // An odd count ends on a lone high nibble; the character after it is not ours.
        if (remaining < 2 || !IsUpperHexDigit(text[1])) {
            return remaining;
        }
        *output = static_cast<uint8_t>(*output | HexDigitValue(text[1]));
        ++output;
        text += 2;
        remaining -= 2;
    }
    return 0;
}

// Gives 0 when count is zero or negative.
uint8_t XorChecksum(const uint8_t* bytes, int count) {
    uint8_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum ^= bytes[i];
    }
    return sum;
}

// Anything that is not an upper-case hex digit gives 0, the same as '0', so callers that must tell
// them apart check with IsUpperHexDigit first.
uint8_t HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return static_cast<uint8_t>(ch - '0');
    }
    if (ch >= 'A' && ch <= 'F') {
        return static_cast<uint8_t>(ch - 'A' + 10);
    }
    return 0;
}

uint8_t HexPairToByte(char high, char low) {
    return static_cast<uint8_t>(HexDigitValue(high) * 16 + HexDigitValue(low));
}

// Returns -1, 0 or 1 after folding the ASCII letters. Bytes compare as signed values, so those
// from 0x80 up sort before all ASCII characters on every platform.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<signed char>(UpperAscii(a[i]));
        const auto cb = static_cast<signed char>(UpperAscii(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        // Both texts end here, and what lies behind the terminators must not be read.
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

int CompareNoCase(const char* a, const char* b) {
    // The limit cannot be reached in practice, so a difference or the common terminator ends the
    // comparison.
    return CompareNoCaseN(a, b, SIZE_MAX);
}

bool ParseIpAddress(const char* text, uint32_t* address) {
    if (text == nullptr) {
        return false;
    }
    int64_t parts[4];
    int found = 0;
    const char* partStart = text;
    for (const char* p = text; found < 4; ++p) {
        if (*p == '.' || *p == '\0') {
            // Nothing between two separators, or before the first, is not a number.
            if (p == partStart) {
                return false;
            }
            parts[found++] = ParseDecimal(partStart, static_cast<int>(p - partStart));
            partStart = p + 1;
            if (*p == '\0') {
                break;
            }
        }
    }
    if (found < 4) {
        return false;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] < 0 || parts[i] > 255) {
            *address = value;
            return false;
        }
        value |= static_cast<uint32_t>(parts[i]) << (8 * i);
    }
    *address = value;
    return true;
}

// Unlike strchr this accepts null, and searching for the terminator itself finds nothing.
const char* FindChar(const char* text, char ch) {
    if (text == nullptr) {
        return nullptr;
    }
    for (; *text != '\0'; ++text) {
        if (*text == ch) {
            return text;
        }
    }
    return nullptr;
}

bool IsDecimalDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool IsBlankChar(char ch) {
    return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
}

bool IsPunctuationChar(char ch) {
    return ch == '(' || ch == ')' || ch == ',' || ch == '-' || ch == '.';
}

bool IsUpperHexDigit(char ch) {
    return IsDecimalDigit(ch) || (ch >= 'A' && ch <= 'F');
}

bool IsHexDigit(char ch) {
    return IsUpperHexDigit(ch) || (ch >= 'a' && ch <= 'f');
}

// Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 126.
bool IsPrintableAscii(char ch) {
    return ch >= 32 && ch <= 126;
}

// A count of 0 gives true. A terminator within count is no hex digit and gives false, so reading
// ends there.
bool IsHexText(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!IsHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

bool IsPrintableText(const char* text) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (!IsPrintableAscii(*text)) {
            return false;
        }
    }
    return true;
}

// The first pair is the low byte: "3412" gives 0x1234.
uint16_t HexQuadToWord(const char* four) {
    return static_cast<uint16_t>(HexPairToByte(four[0], four[1]) |
                                 (HexPairToByte(four[2], four[3]) << 8));
}

// Each hex pair stands for one ASCII character; digits are collected and spaces skipped. The
// result is the byte that ended the run, 0 at the end of the text, or -1 when output is full:
// "31203233" gives "123" and 0, while "3141" gives "1" and 65. Output is terminated in each case
// except when its size is 0.
int HexToDigitText(const char* hex, char* output, size_t outputSize) {
    if (outputSize == 0) {
        return -1;
    }
    size_t used = 0;
    for (;;) {
        // Never read past the terminator, even in the middle of a pair.
        const uint8_t byte = hex[0] == '\0' ? 0 : HexPairToByte(hex[0], hex[1]);
        // A lone last digit advances by one, which leaves hex on the terminator instead of beyond
        // it.
        const size_t step = hex[0] == '\0' ? 0 : (hex[1] == '\0' ? 1 : 2);
        if (byte == ' ') {
            hex += step;
            continue;
        }
        // The 0 that stands for the end of the text also leaves the loop here.
        if (byte < '0' || byte > '9') {
            output[used] = '\0';
            return byte;
        }
        // Keeps one place for the terminator.
        if (used + 1 >= outputSize) {
            output[used] = '\0';
            return -1;
        }
        output[used++] = static_cast<char>(byte);
        hex += step;
    }
}

// Copies exactly count characters, neither stopping at a terminator nor adding one.
void CopyUpperCase(char* output, const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        output[i] = UpperAscii(text[i]);
    }
}

// Works in place: out is never ahead of p, so no character is overwritten before it is read.
char* RemoveChar(char* text, char ch) {
    char* out = text;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != ch) {
            *out++ = *p;
        }
    }
    *out = '\0';
    return text;
}

char* RemoveSpaces(char* text) {
    return RemoveChar(text, ' ');
}

char* SqueezeSpaces(char* text) {
    char* out = text;
    bool pendingSpace = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ' ') {
            // A space is remembered only once something has been written, which drops leading
            // ones. It is written when another character follows, which drops trailing ones: "  A
            // B  " becomes "A B".
            pendingSpace = out != text;
            continue;
        }
        if (pendingSpace) {
            *out++ = ' ';
            pendingSpace = false;
        }
        *out++ = *p;
    }
    *out = '\0';
    return text;
}

// Lines are separated by carriage returns; line feeds do not count. "A\rB" has 2 lines.
int CountLines(const char* text) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int lines = 1;
    for (const char* p = text + 1; *p != '\0'; ++p) {
        if (*p == '\r') {
            ++lines;
        }
    }
    return lines;
}

// Skips first lines, then copies up to count lines with their carriage returns: from "A\rB\rC",
// first 1 and count 1 give "B\r" and the result 2. A full output cuts the text but still ends it.
size_t CopyLines(const char* text, char* output, size_t outputSize, int first, int count) {
    if (outputSize == 0) {
        return 0;
    }
    const char* p = text;
    for (int line = 0; line < first && *p != '\0'; ++p) {
        if (*p == '\r') {
            ++line;
        }
    }
    size_t used = 0;
    int crs = 0;
    for (; *p != '\0' && crs < count && used + 1 < outputSize; ++p) {
        output[used++] = *p;
        if (*p == '\r') {
            ++crs;
        }
    }
    output[used] = '\0';
    return used;
}

// Inserts a space after each n characters, in place: "1234567890" with n 4 becomes "1234 5678 90".
// No space is added at the very end. When the buffer is full the rest stays ungrouped.
size_t GroupWithSpaces(char* text, size_t n, size_t textSize) {
    size_t length = std::strlen(text);
    if (n == 0) {
        return length;
    }
    // Each insertion needs room for one more character and the terminator. The step of n + 1
    // passes the next group and the space just added.
    for (size_t pos = n; pos < length && length + 2 <= textSize; pos += n + 1) {
        // The extra 1 moves the terminator along with the rest.
        std::memmove(text + pos + 1, text + pos, length - pos + 1);
        text[pos] = ' ';
        ++length;
    }
    return length;
}

// Stars replace what stands before the first point, and the number of characters after it decides
// the ending. Two give a colon, so "12345678.90" becomes "**** **** :"; one leaves the bare point;
// any other number drops the point. Text without a point is only copied and grouped.
size_t MaskBeforePoint(char* output, size_t outputSize, const char* text) {
    if (outputSize == 0) {
        return 0;
    }
    size_t length = std::strlen(text);
    if (length > outputSize - 1) {
        length = outputSize - 1;
    }
    std::memcpy(output, text, length);
    output[length] = '\0';
    if (char* point = std::strchr(output, '.')) {
        std::memset(output, '*', static_cast<size_t>(point - output));
        // Counts the point itself, so a tail of 3 means two characters after it. It is measured on
        // the copy, after any cut to the output size.
        const size_t tail = length - static_cast<size_t>(point - output);
        if (tail == 2) {
            point[1] = '\0';
        } else if (tail == 3) {
            point[0] = ':';
            point[1] = '\0';
        } else {
            point[0] = '\0';
        }
    }
    return GroupWithSpaces(output, 4, outputSize);
}

int FormatTenthsPercent(int16_t tenths, char* output, size_t outputSize) {
    // Negated as int, because -32768 has no positive counterpart in int16_t. The sign is printed
    // separately, since -5 / 10 is 0 and would lose it: -5 gives "-0.5%".
    const int magnitude = tenths < 0 ? -static_cast<int>(tenths) : tenths;
    const int length = std::snprintf(output, outputSize, "%s%d.%d%%", tenths < 0 ? "-" : "",
                                     magnitude / 10, magnitude % 10);
    // snprintf counts what did not fit too; the caller gets what is in the output.
    if (length < 0 || outputSize == 0) {
        return 0;
    }
    return static_cast<size_t>(length) < outputSize ? length : static_cast<int>(outputSize - 1);
}

// Moves step places around the first group that contains ch; a character in no group comes back
// unchanged. At most ten groups are looked at, fewer if a null pointer ends the list.
char NextCharInGroup(char ch, const char* const* groups, int step) {
    // The terminator is turned away here because strchr would find it at the end of any group.
    if (groups == nullptr || ch == '\0') {
        return ch;
    }
    for (int g = 0; g < 10 && groups[g] != nullptr; ++g) {
        const char* at = std::strchr(groups[g], ch);
        if (at == nullptr) {
            continue;
        }
        const int size = static_cast<int>(std::strlen(groups[g]));
        // Reducing step first keeps the sum small. The remainder can be negative: in "abc", 'a'
        // with step -4 gives -1, which the correction below turns into 2, so 'c'.
        int index = (static_cast<int>(at - groups[g]) + step % size) % size;
        if (index < 0) {
            index += size;
        }
        return groups[g][index];
    }
    return ch;
}

char NextCharInGroupByOne(char ch, const char* const* groups) {
    return NextCharInGroup(ch, groups, 1);
}

// The last character is a placeholder for the digit sought and is not read. Going left from it,
// every second digit is doubled, starting with the nearest; other characters are skipped and do
// not disturb the alternation. "7992739871X" sums to 67 and gives '3'.
char LuhnCheckDigit(const char* text) {
    const size_t length = std::strlen(text);
    uint8_t sum = 0;
    bool doubled = true;
    for (size_t i = length == 0 ? 0 : length - 1; i > 0; --i) {
        const char ch = text[i - 1];
        if (!IsDecimalDigit(ch)) {
            continue;
        }
        int digit = ch - '0';
        if (doubled) {
            digit *= 2;
            if (digit > 9) {
                digit -= 9;
            }
        }
        sum = static_cast<uint8_t>(sum + digit);
        doubled = !doubled;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

size_t FormatCardNumber(char c, uint32_t a, char* output, size_t outputSize, bool compact) {
    char text[40];
    // The top 8 bits of a give three digits and the low 24 bits eight, at most 16777215. The final
    // space holds the place of the check digit.
    std::snprintf(text, sizeof text, "9643%03u%c%08u ", static_cast<unsigned>(a >> 24), c,
                  static_cast<unsigned>(a & 0xFFFFFF));
    // The 17 characters grow to 21 with four separators, which puts the placeholder at index 20.
    // With a 0x01000002 and c '1' the text becomes "9643 0011 0000 0002 1", or "96430011000000021"
    // when compact.
    const size_t length = GroupWithSpaces(text, 4, sizeof text);
    // A zero byte in c ends the text early, and then there is no placeholder to fill.
    if (length > 20) {
        text[20] = LuhnCheckDigit(text);
    }
    if (compact) {
        RemoveSpaces(text);
    }
    const size_t size = std::strlen(text);
    // A result that does not fit is refused whole, with output left unwritten.
    if (size + 1 > outputSize) {
        return 0;
    }
    std::memcpy(output, text, size + 1);
    return size;
}

// "123" gives 01 23 and the result 2. All digits are checked before anything is written, so a
// refusal leaves output unchanged. An empty input also returns 0.
size_t DigitsToBcd(const char* digits, size_t length, uint8_t* output, size_t outputSize) {
    const size_t bytes = (length + 1) / 2;
    if (bytes > outputSize) {
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!IsDecimalDigit(digits[i])) {
            return 0;
        }
    }
    // The nibbles are ORed in below, so the bytes must start at zero.
    std::memset(output, 0, bytes);
    // Right-aligned: an odd count leaves the first high nibble 0.
    size_t nibble = bytes * 2 - length;
    for (size_t i = 0; i < length; ++i, ++nibble) {
        const auto value = static_cast<uint8_t>(digits[i] - '0');
        output[nibble / 2] |= nibble % 2 == 0 ? static_cast<uint8_t>(value << 4) : value;
    }
    return bytes;
}

// The terminator is added only if there is room beyond the digits, so a buffer of exactly count *
// 2 holds unterminated text.
size_t BcdToDigits(const uint8_t* bytes, size_t count, char* output, size_t outputSize) {
    if (count * 2 > outputSize) {
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        output[2 * i] = static_cast<char>('0' + (bytes[i] >> 4));
        output[2 * i + 1] = static_cast<char>('0' + (bytes[i] & 0x0F));
    }
    if (count * 2 < outputSize) {
        output[count * 2] = '\0';
    }
    return count * 2;
}

uint8_t LookAlikeLatin(uint8_t ch) {
    // One entry per capital А..Я of code page 866.
    static const char kLookAlike[33] = "A6BrDEX3NNKnMHOnPCTY0XU4WWb6b3OR";
    // In code page 866 the small letters lie in two separate ranges. Each is shifted onto its
    // capitals: 0xA0 to 0x80, and 0xE0 to 0x90, which picks entry 16, 'P'. Bytes outside these
    // ranges and the capitals pass unchanged.
    if (ch >= 0xA0 && ch <= 0xAF) {
        ch = static_cast<uint8_t>(ch - 0x20);
    } else if (ch >= 0xE0 && ch <= 0xEF) {
        ch = static_cast<uint8_t>(ch - 0x50);
    }
    if (ch >= 0x80 && ch <= 0x9F) {
        return static_cast<uint8_t>(kLookAlike[ch - 0x80]);
    }
    return ch;
}

// Each byte is replaced by one nonzero byte, so the length stays the same and the text can be
// changed in place.
char* ToLookAlikeLatin(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(LookAlikeLatin(static_cast<uint8_t>(*p)));
    }
    return text;
}
