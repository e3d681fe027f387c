/*
 * Converts text between the code pages 866 and 1251, UTF-8 and UTF-16. Two 128-entry tables give
 * the code points of bytes 0x80-0xFF, and the full conversions go through a code point: the table
 * is indexed by byte one way and searched by value the other. CharTo866, CharTo1251 and the
 * in-place text functions use no table, only fixed byte offsets. The UTF-16 functions share the
 * UTF-8 encoder and decoder with the rest and treat surrogates separately. Nothing here keeps
 * state between calls.
 */
#include "core/code_page.h"

#include <array>

namespace {

// Upper halves (0x80-0xFF) of the two code pages.
constexpr std::array<uint16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The index is the byte minus 0x80 in both tables, so the order of entries matters. A list with
// fewer than 128 values would still compile, its tail filled with zeros.
constexpr std::array<uint16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// ASCII stands for itself; the rest is a linear search, where a match at index 5 gives byte 0x85.
// The 0xFFFFFFFF that NextCodePoint returns equals no 16-bit entry and so ends as -1, which is why
// FromUtf8 needs no separate test for malformed input.
int FindInHalf(const std::array<uint16_t, 128>& half, uint32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<int>(codePoint);
    }
    for (size_t i = 0; i < half.size(); ++i) {
        if (half[i] == codePoint) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Encodes without checking, so cp must be at most 0x10FFFF. Surrogates come out as three bytes,
// which Utf16ToUtf8 relies on for lone ones. For example, 0x416 gives 0xC0 | 0x10 = D0, then 0x80
// | 0x16 = 96.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[*pos]; a malformed one yields 0xFFFFFFFF and one byte.
uint32_t NextCodePoint(std::string_view text, size_t* pos) {
    // *pos must be below text.size(), as the lead byte is read unchecked.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(*pos);
    size_t extra = 0;
    uint32_t cp = 0;
    // The smallest value that needs a sequence of this length. Overlong forms fall below it: C0 80
    // decodes to 0, under the minimum of 0x80.
    uint32_t minimum = 0;
    if (lead < 0x80) {
        ++*pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte (80-BF) or F8-FF cannot begin a sequence.
        ++*pos;
        return 0xFFFFFFFF;
    }
    // The sequence is cut off by the end of the text: a final E2 82 leaves 2 bytes where extra is
    // 2, one too few. This check keeps the loop below within the text.
    if (text.size() - *pos <= extra) {
        ++*pos;
        return 0xFFFFFFFF;
    }
    for (size_t i = 1; i <= extra; ++i) {
        const uint8_t next = byte(*pos + i);
        // Only the lead is skipped, so the byte that broke the sequence is decoded afresh and a
        // good character after a broken one is not lost.
        if ((next & 0xC0) != 0x80) {
            ++*pos;
            return 0xFFFFFFFF;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Surrogates are refused here, so Utf8ToUtf16 has to try NextSurrogate first.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++*pos;
        return 0xFFFFFFFF;
    }
    *pos += extra + 1;
    return cp;
}

std::string ToUtf8(std::string_view text, const std::array<uint16_t, 128>& half) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const auto byte = static_cast<uint8_t>(ch);
        AppendUtf8(out, byte < 0x80 ? byte : half[byte - 0x80]);
    }
    return out;
}

std::string FromUtf8(std::string_view text, const std::array<uint16_t, 128>& half) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const int byte = FindInHalf(half, NextCodePoint(text, &pos));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

}  // namespace

// The letters lie in two runs in 866 but in one in 1251, hence two offsets: 80-AF moves to C0-EF
// and E0-EF to F0-FF.
uint8_t CharTo1251(uint8_t ch) {
    if (ch >= 0xE0 && ch <= 0xEF) {
        return static_cast<uint8_t>(ch + 0x10);
    }
    if (ch >= 0x80 && ch <= 0xAF) {
        return static_cast<uint8_t>(ch + 0x40);
    }
    return ch;
}

// Undoes both offsets of CharTo1251: 0xC0 returns to 0x80, 0xF0 to 0xE0.
uint8_t CharTo866(uint8_t ch) {
    if (ch >= 0xC0 && ch <= 0xEF) {
        return static_cast<uint8_t>(ch - 0x40);
    }
    if (ch >= 0xF0) {
        return static_cast<uint8_t>(ch - 0x10);
    }
    return ch;
}

// Works in place because each byte maps to one byte and no nonzero byte maps to 0, so the length
// stays. The text must be terminated and not null.
char* TextTo866(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(CharTo866(static_cast<uint8_t>(*p)));
    }
    return text;
}

char* TextTo1251(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(CharTo1251(static_cast<uint8_t>(*p)));
    }
    return text;
}

uint32_t Cp866ToUnicode(uint8_t ch) {
    return ch < 0x80 ? ch : kCp866High[ch - 0x80];
}

uint32_t Cp1251ToUnicode(uint8_t ch) {
    return ch < 0x80 ? ch : kCp1251High[ch - 0x80];
}

int UnicodeToCp866(uint32_t codePoint) {
    return FindInHalf(kCp866High, codePoint);
}

int UnicodeToCp1251(uint32_t codePoint) {
    return FindInHalf(kCp1251High, codePoint);
}

std::string Cp866ToUtf8(std::string_view text) {
    return ToUtf8(text, kCp866High);
}

std::string Utf8ToCp866(std::string_view text) {
    return FromUtf8(text, kCp866High);
}

std::string Cp1251ToUtf8(std::string_view text) {
    return ToUtf8(text, kCp1251High);
}

std::string Utf8ToCp1251(std::string_view text) {
    return FromUtf8(text, kCp1251High);
}

namespace {

// The unit must fit 16 bits; code points above 0xFFFF are split by the caller.
void AppendUtf16Unit(std::string& out, uint32_t unit, bool bigEndian) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// A lone surrogate's three UTF-8 bytes at text[*pos]: its code unit, and pos moves past them.
bool NextSurrogate(std::string_view text, size_t* pos, uint32_t* unit) {
    // ED followed by A0-BF covers exactly D800-DFFF: ED A0 80 gives 0xD000 | 0x20 << 6 = 0xD800.
    // On false, pos and unit are untouched, so the caller can decode the same bytes with
    // NextCodePoint.
    const size_t at = *pos;
    if (text.size() - at < 3 || static_cast<uint8_t>(text[at]) != 0xED ||
        (static_cast<uint8_t>(text[at + 1]) & 0xE0) != 0xA0 ||
        (static_cast<uint8_t>(text[at + 2]) & 0xC0) != 0x80) {
        return false;
    }
    *unit = 0xD000u | (static_cast<uint8_t>(text[at + 1]) & 0x3Fu) << 6 |
            (static_cast<uint8_t>(text[at + 2]) & 0x3Fu);
    *pos = at + 3;
    return true;
}

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unitAt = [&](size_t i) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        return bigEndian ? (uint32_t{first} << 8 | second) : (uint32_t{second} << 8 | first);
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = unitAt(i);
        // The bound on i + 3 comes before unitAt(i + 2), which would otherwise read past the end
        // when a high surrogate is the last unit.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size() &&
                          unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) <= 0xDFFF;
        if (pair) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low unit is skipped here, on
            // top of the loop's own step.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
            i += 2;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t pos = 0; pos < text.size();) {
        uint32_t cp = 0;
        if (!NextSurrogate(text, &pos, &cp)) {
            cp = NextCodePoint(text, &pos);
        }
        // Tested before the range check below, which would otherwise split the error value as if
        // it were a large code point.
        if (cp == 0xFFFFFFFF) {
            AppendUtf16Unit(out, 0xFFFD, bigEndian);
        } else if (cp >= 0x10000) {
            // The reverse of the pairing above: 0x1F600 less 0x10000 is 0xF600, whose upper bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            AppendUtf16Unit(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
            AppendUtf16Unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
        } else {
            AppendUtf16Unit(out, cp, bigEndian);
        }
    }
    return out;
}
