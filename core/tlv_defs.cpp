/*
 * Maps keywords to their numeric codes and turns decimal text into scaled 32-bit integers. A
 * keyword's code is its position in its table, so IndexOfWord goes from word to code and plain
 * indexing goes back. The two fixed-point parsers work alike: a number parser reads the integer
 * part and reports where it stopped, FractionOf goes on from that point, and the integer times
 * PowerOfTen is joined with the fraction.
 */
#include "core/tlv_defs.h"

#include <cctype>
#include <cstring>

#include "core/decimal_separator.h"
#include "core/text_utils.h"

const char* const DataTypeNames[] = {"", "CHAR", "BYTE", "WORD", "DWORD", "~"};
const char* const FormatNames[] = {"", "ASCII", "NUM", "PERCENT", "HEX", "IPADDR", "AMOUNT", "~"};
const char* const EditModeNames[] = {"", "BITMASK", "LIST", "VARIANT", "~"};
// The position is the bit number, so the empty names must stay to hold the places of unnamed bits:
// IDENTITY is entry 8, which is 1 << 8 = 0x0100 = kFlagIdentity.
const char* const FlagNames[] = {
    "WARNING EDIT", "DISABLE EDIT", "INVISIBLE",     "", "", "", "", "", "IDENTITY", "CAPTION",
    "REQUIRED",     "MULTIPLE",     "IDENTITY_PART", "", "", "", "~"};
const char* const XmlElementNames[] = {"",        "ITEMS",       "ITEM",         "TAG",
                                       "CAPTION", "TYPE",        "FORMAT",       "VALUES",
                                       "VALUE",   "VALUE_COUNT", "VALUE_LENGTH", "~"};

int IndexOfWord(const char* const* table, const char* word) {
    if (table == nullptr || word == nullptr) {
        return -1;
    }
    // The '~' entry ends the search and is itself never matched. An empty word matches the first
    // empty entry: 0 in DataTypeNames, 3 in FlagNames.
    for (int i = 0; table[i] != nullptr && table[i][0] != '~'; ++i) {
        if (std::strcmp(table[i], word) == 0) {
            return i;
        }
    }
    return -1;
}

bool IsUpperHex(const char* text) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (!IsUpperHexDigit(*text)) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr size_t kFixedTextLimit = 99;

bool IsFractionSeparator(char ch) {
    return ch == '.' || ch == ',' || ch == DecimalSeparator();
}

// Fraction digits after the separator at `end`, scaled to exactly `decimals` digits.
uint32_t FractionOf(const char* end, uint16_t decimals) {
    uint32_t fraction = 0;
    const char* p = end;
    if (IsFractionSeparator(*p)) {
        ++p;
    } else {
        return 0;
    }
    for (uint16_t i = 0; i < decimals; ++i) {
        fraction *= 10;
        // Once the digits run out, p stays where it is and the remaining rounds just multiply by
        // ten: ".5" with 2 decimals gives 5, then 50. Digits beyond `decimals` are cut, not
        // rounded: ".129" gives 12.
        if (IsDecimalDigit(*p)) {
            fraction += static_cast<uint32_t>(*p - '0');
            ++p;
        }
    }
    return fraction;
}

uint32_t PowerOfTen(uint16_t decimals) {
    uint32_t power = 1;
    for (uint16_t i = 0; i < decimals; ++i) {
        power *= 10;
    }
    return power;
}

}  // namespace

uint32_t ParseFixedUnsigned(const char* text, uint16_t decimals) {
    // The array is zeroed and one byte longer than the limit, because strncpy writes no terminator
    // when the text has 99 characters or more.
    char copy[kFixedTextLimit + 1] = {};
    std::strncpy(copy, text, kFixedTextLimit);
    char* end = copy;
    const uint32_t integer = StrToU32(copy, &end, 10);
    return integer * PowerOfTen(decimals) + FractionOf(end, decimals);
}

int32_t ParseFixedSigned(const char* text, uint16_t decimals) {
    char copy[kFixedTextLimit + 1] = {};
    std::strncpy(copy, text, kFixedTextLimit);
    char* end = copy;
    const int32_t integer = StrToI32(copy, &end, 10);
    // The sign is that of the number itself, after the white space strtol skips.
    const char* first = copy;
    while (std::isspace(static_cast<unsigned char>(*first))) {
        ++first;
    }
    // The sign is taken from the text because the integer part of "-0.5" is 0 and has lost it.
    // With 1 decimal that text gives 0 - 5 = -5; "-1.25" with 2 decimals gives -100 - 25 = -125.
    const bool negative = *first == '-';
    const uint32_t fraction = FractionOf(end, decimals);
    // Unsigned arithmetic wraps where the signed one would overflow.
    uint32_t result = static_cast<uint32_t>(integer) * PowerOfTen(decimals);
    result = negative ? result - fraction : result + fraction;
    return static_cast<int32_t>(result);
}
