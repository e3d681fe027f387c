/*
 * Converts text to 32-bit integers and integers to decimal digits. StrToU32 and StrToI32 share
 * Scan, which gathers sign, magnitude and end, and then apply their own limits. ParseDecimal is
 * stricter, taking exactly count digits without sign or spaces.
 */
#include <cctype>
#include <cstdint>

#include "core/text_utils.h"

namespace {

int DigitOf(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'z') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'Z') {
        return ch - 'A' + 10;
    }
    // Above the highest base, 36, so any other character, the terminator included, stops the scan.
    return 99;
}

// strtoul's scan with a 32-bit long: the magnitude (saturated above 2^32 - 1), the sign and
// whether any digit was read.
struct Scanned {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflow = false;
    bool digits = false;
    const char* end = nullptr;
};

Scanned Scan(const char* text, int base) {
    Scanned s;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p == '+' || *p == '-') {
        s.negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hex digit follows: "0x1F" gives 31, while "0xg" reads the 0
    // and ends at the x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitOf(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        s.end = text;
        return s;
    }
    for (; DigitOf(*p) < base; ++p) {
        s.digits = true;
        s.magnitude =
            s.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitOf(*p));
        if (s.magnitude > UINT32_MAX) {
            s.overflow = true;
            // Pinned at 2^32, the value cannot overflow 64 bits while the remaining digits are
            // still consumed, so end lands after the whole number.
            s.magnitude = uint64_t{UINT32_MAX} + 1;
        }
    }
    s.end = s.digits ? p : text;
    return s;
}

}  // namespace

uint32_t StrToU32(const char* text, char** end, int base) {
    const Scanned s = Scan(text, base);
    if (end != nullptr) {
        *end = const_cast<char*>(s.end);
    }
    if (!s.digits) {
        return 0;
    }
    if (s.overflow) {
        return UINT32_MAX;
    }
    const auto value = static_cast<uint32_t>(s.magnitude);
    // A minus sign wraps modulo 2^32: "-1" gives 4294967295.
    return s.negative ? static_cast<uint32_t>(0u - value) : value;
}

int32_t StrToI32(const char* text, char** end, int base) {
    const Scanned s = Scan(text, base);
    if (end != nullptr) {
        *end = const_cast<char*>(s.end);
    }
    if (!s.digits) {
        return 0;
    }
    if (s.negative) {
        // The negative side reaches one further: 2147483648 is allowed here.
        if (s.overflow || s.magnitude > uint64_t{INT32_MAX} + 1) {
            return INT32_MIN;
        }
        return static_cast<int32_t>(-static_cast<int64_t>(s.magnitude));
    }
    if (s.overflow || s.magnitude > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(s.magnitude);
}

bool WouldOverflowDecimal(uint32_t value, char digit) {
    // 2^32 - 1 is 4294967295, so after 429496729 the last digit may be at most 5.
    return value > 429496729u || (value == 429496729u && digit > '5');
}

// The 64-bit result keeps -1 apart from every valid value. A count of 0 gives 0.
int64_t ParseDecimal(const char* text, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const char ch = text[i];
        if (!IsDecimalDigit(ch) || WouldOverflowDecimal(value, ch)) {
            return -1;
        }
        value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    return value;
}

// Pads with zeros and drops excess high digits: at width 3, 7 gives "007" and 1234 gives "234". No
// terminator is written.
void IntToDigits(uint32_t value, char* output, int width) {
    for (int i = width - 1; i >= 0; --i) {
        output[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}
