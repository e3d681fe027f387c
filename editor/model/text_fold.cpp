/*
 * Compares and checks UTF-8 texts one code point at a time. Validation and comparison share one
 * decoder, which moves the position on by at least one byte per call, so their loops end on
 * malformed input too. The comparison folds case and then turns code points into sort weights,
 * while pairs of ASCII characters skip the decoder.
 */
#include "editor/model/text_fold.h"

namespace {

// Decodes one code point at pos and advances it; a malformed byte yields itself plus 0x110000,
// which keeps it apart from every real code point.
uint32_t NextCodePoint(std::string_view text, size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t b0 = byte(pos);
    size_t need = b0 < 0x80         ? 0
                  : (b0 >> 5) == 6  ? 1
                  : (b0 >> 4) == 14 ? 2
                  : (b0 >> 3) == 30 ? 3
                                    : 9;
    if (need == 0) {
        ++pos;
        return b0;
    }
    // Also catches a sequence cut off by the end of the text. Only one byte is consumed, so
    // decoding resumes at the very next byte.
    if (need > 3 || pos + need >= text.size()) {
        ++pos;
        return 0x110000u + b0;
    }
    uint32_t cp = b0 & (0x3F >> need);
    for (size_t i = 1; i <= need; ++i) {
        uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0x110000u + b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The least code point for each sequence length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0x110000u + b0;
    }
    pos += need + 1;
    return cp;
}

// Doubling leaves an odd weight free between neighbours: е is 0x86A, ё 0x86B and ж 0x86C.
uint32_t SortWeight(uint32_t cp) {
    cp = FoldCase(cp);
    if (cp == 0x0451) {
        return 0x0435 * 2 + 1;  // ё right after е
    }
    return cp * 2;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (NextCodePoint(text, pos) >= 0x110000u) {
            return false;
        }
    }
    return true;
}

uint32_t FoldCase(uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') {
        return cp + 0x20;
    }
    if (cp >= 0x0410 && cp <= 0x042F) {
        return cp + 0x20;
    }
    if (cp >= 0x0400 && cp <= 0x040F) {
        return cp + 0x50;
    }
    return cp;
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<uint8_t>(a[i]);
        const auto cb = static_cast<uint8_t>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            // Most captions are ASCII: the weights of two plain characters without decoding.
            const uint32_t wa = ca >= 'A' && ca <= 'Z' ? ca + 0x20u : ca;
            const uint32_t wb = cb >= 'A' && cb <= 'Z' ? cb + 0x20u : cb;
            if (wa != wb) {
                return wa < wb ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        uint32_t wa = SortWeight(NextCodePoint(a, i));
        uint32_t wb = SortWeight(NextCodePoint(b, j));
        if (wa != wb) {
            return wa < wb ? -1 : 1;
        }
    }
    // One text is a prefix of the other here, and the shorter one comes first.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}
