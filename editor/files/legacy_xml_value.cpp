#include "editor/files/legacy_xml_value.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/code_page.h"
#include "core/decimal_separator.h"
#include "core/text_utils.h"
#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"

namespace {

bool IsText(uint32_t dataType, uint8_t format) {
    return dataType == kTypeChar && format == kFormatAscii;
}

// Text bytes spelled so that the reader's unescaping gives them back: CR LF as \r\n (as the
// format has always written it), and lone CR, lone LF, backslash and 00 as \r, \n, \\ and \0.
std::string EscapeText(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char ch = static_cast<char>(bytes[i]);
        if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += "\\r\\n";
            ++i;
        } else if (ch == '\r') {
            text += "\\r";
        } else if (ch == '\n') {
            text += "\\n";
        } else if (ch == '\\') {
            text += "\\\\";
        } else if (ch == '\0') {
            text += "\\0";
        } else {
            text += ch;
        }
    }
    return text;
}

// The reader's decoding of a text: backslash n, r and 0 give LF, CR and 00, a backslash before
// any other character gives that character; at most limit bytes.
std::string UnescapeText(const std::string& text, size_t limit) {
    std::string bytes;
    for (size_t i = 0; i < text.size() && bytes.size() < limit; ++i) {
        char ch = text[i];
        if (ch == '\\' && i + 1 < text.size()) {
            ch = text[++i];
            if (ch == 'n') {
                ch = '\n';
            } else if (ch == 'r') {
                ch = '\r';
            } else if (ch == '0') {
                ch = '\0';
            }
        }
        bytes += ch;
    }
    return bytes;
}

uint32_t ReadUnits(const uint8_t* bytes, uint32_t unit) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < unit; ++i) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// One element of one unit as a number text, by the format.
std::string FormatNumber(uint32_t dataType, uint8_t format, const uint8_t* element) {
    const uint32_t unit = LegacyUnitSize(dataType);
    uint32_t value = ReadUnits(element, unit);
    if (dataType == kTypeChar) {
        // A signed character, widened as a 32-bit long would be.
        value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(element[0])));
    }
    char text[48];
    switch (format) {
        case kFormatHex:
            std::snprintf(text, sizeof text, "%" PRIx32, value);
            break;
        case kFormatIpAddr:
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(value & 0xFF),
                          static_cast<int>((value >> 8) & 0xFF),
                          static_cast<int>((value >> 16) & 0xFF),
                          static_cast<int>((value >> 24) & 0xFF));
            break;
        case kFormatAmount:
            std::snprintf(text, sizeof text, "%d.%02" PRIu32, static_cast<int>(value / 100),
                          value % 100);
            break;
        case kFormatPercent:
            std::snprintf(text, sizeof text, "%d.%01" PRIu32, static_cast<int>(value / 10),
                          value % 10);
            break;
        case kFormatAscii:
            return Cp866ToUtf8(std::string(1, static_cast<char>(value & 0xFF)));
        default:
            std::snprintf(text, sizeof text, "%" PRIu32, value);
            break;
    }
    return text;
}

// The presentation the format's rules give the value (before the check that it reads back).
TLegacyValue SpellByRule(std::span<const uint8_t> value, const TLegacyValueRule& rule) {
    uint32_t type = rule.dataType;
    uint8_t format = rule.format;
    uint64_t n = rule.elementLength;
    const uint8_t mode = rule.editMode;
    if (mode == kEditBitmask || type < kTypeChar || type > kTypeDword) {
        type = kTypeByte;
        format = kFormatHex;
        n = value.size();
    }
    // A format without a word of its own is written as the one the value editor shows it in.
    if (format < kFormatAscii || format > kFormatAmount) {
        format = type == kTypeChar ? kFormatAscii : kFormatNum;
    }
    uint64_t unit = LegacyUnitSize(type);
    const bool text = IsText(type, format);
    if (mode != kEditList && mode != kEditVariant) {
        n = value.size() / unit;
    }
    if (!text && n > 1) {
        type = kTypeByte;
        n *= unit;
        unit = 1;
        format = kFormatHex;
    }
    std::vector<uint8_t> bytes(value.begin(), value.end());
    if (text) {
        // The whole value: an element length from a list or variant rule would cut the text.
        const std::string escaped = EscapeText(value);
        bytes.assign(escaped.begin(), escaped.end());
        n = bytes.size();
    }
    TLegacyValue result;
    result.dataType = type;
    result.format = format;
    uint64_t length;
    uint64_t count;
    if (n == 0) {
        length = bytes.size() / unit;
        count = 1;
    } else {
        length = n;
        count = bytes.size() / (n * unit);
    }
    result.valueLength = static_cast<uint32_t>(length);
    result.valueCount = static_cast<uint32_t>(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* element = bytes.data() + i * length * unit;
        if (length == 1) {
            result.values.push_back(FormatNumber(type, format, element));
        } else if (length > 1) {
            const size_t size = static_cast<size_t>(length * unit);
            if (text) {
                const uint8_t* end = std::find(element, element + size, 0);
                result.values.push_back(Cp866ToUtf8(
                    std::string(reinterpret_cast<const char*>(element), end - element)));
            } else {
                std::string hex(2 * size, '0');
                BytesToHex(element, hex.data(), size);
                result.values.push_back(hex);
            }
        } else {
            result.values.emplace_back();
        }
    }
    return result;
}

// All bytes as one BYTE/HEX element: every value reads back from it unchanged.
TLegacyValue SpellAsHex(std::span<const uint8_t> value) {
    TLegacyValueRule hex;
    hex.dataType = kTypeByte;
    hex.format = kFormatHex;
    return SpellByRule(value, hex);
}

// The text of an element as the reader gets it back from the file, or nullopt when XML cannot
// carry it (control characters). Text made only of white space does not survive parsing.
std::optional<std::string> AsParsedBack(const std::string& text) {
    bool blank = true;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 && ch != '\t') {
            return std::nullopt;
        }
        if (ch != ' ' && ch != '\t') {
            blank = false;
        }
    }
    return blank ? std::string() : text;
}

bool ReadsBack(const TLegacyValue& spelled, std::span<const uint8_t> value) {
    TLegacyValueTexts texts;
    texts.dataType = spelled.dataType;
    texts.format = spelled.format;
    texts.valueCount = spelled.valueCount;
    texts.valueLength = spelled.valueLength;
    texts.hasValues = true;
    for (const std::string& text : spelled.values) {
        std::optional<std::string> back = AsParsedBack(text);
        if (!back) {
            return false;
        }
        texts.children.emplace_back(std::move(back));
    }
    // Escaped texts count their escapes, so the size is an upper bound of the bytes; a reader
    // refuses an item whose size passes what one value may have.
    const uint64_t size = LegacyValueSize(texts.dataType, texts.valueCount, texts.valueLength);
    if (size < value.size() || size > kLegacyMaxValueSize) {
        return false;
    }
    std::vector<uint8_t> decoded(static_cast<size_t>(size) + 1, 0);
    try {
        const uint32_t length =
            DecodeLegacyValue(texts, 0, decoded.data(), static_cast<uint32_t>(decoded.size()));
        decoded.resize(length);
    } catch (const std::exception&) {
        return false;
    }
    return std::equal(decoded.begin(), decoded.end(), value.begin(), value.end());
}

[[noreturn]] void RefuseText(const char* what, const std::string& text, uint32_t tag) {
    char item[40];
    std::snprintf(item, sizeof item, "' у элемента %" PRIx32, tag);
    throw EPlainException(what + text + item);
}

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool IsDigitOf(char ch, int base) {
    if (ch >= '0' && ch <= '9') {
        return true;
    }
    const char lower = static_cast<char>(ch | 0x20);
    return base == 16 && lower >= 'a' && lower <= 'f';
}

// A number element's text must be a number (blank around it); an empty text stays 0 as it always
// read. fraction: a decimal separator and fraction digits may follow.
void CheckNumberText(const std::string& text, int base, bool fraction, uint32_t tag) {
    size_t i = 0;
    const size_t end = text.size();
    while (i < end && IsBlank(text[i])) {
        ++i;
    }
    if (i == end) {
        return;
    }
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    if (base == 16 && i + 1 < end && text[i] == '0' && (text[i + 1] | 0x20) == 'x') {
        i += 2;
    }
    size_t digits = 0;
    for (; i < end && IsDigitOf(text[i], base); ++i) {
        ++digits;
    }
    if (fraction && i < end &&
        (text[i] == '.' || text[i] == ',' || text[i] == DecimalSeparator())) {
        for (++i; i < end && IsDigitOf(text[i], base); ++i) {
            ++digits;
        }
    }
    while (i < end && IsBlank(text[i])) {
        ++i;
    }
    if (digits == 0 || i != end) {
        RefuseText("Неверное число '", text, tag);
    }
}

}  // namespace

uint32_t LegacyUnitSize(uint32_t dataType) {
    switch (dataType) {
        case kTypeChar:
        case kTypeByte:
            return 1;
        case kTypeWord:
            return 2;
        case kTypeDword:
            return 4;
        default:
            return 0;
    }
}

uint64_t LegacyValueSize(uint32_t dataType, uint32_t valueCount, uint32_t valueLength) {
    return static_cast<uint64_t>(valueCount) * valueLength * LegacyUnitSize(dataType);
}

TLegacyValue PresentLegacyValue(std::span<const uint8_t> bytes, const TLegacyValueRule& rule) {
    TLegacyValue spelled = SpellByRule(bytes, rule);
    if (ReadsBack(spelled, bytes)) {
        return spelled;
    }
    return SpellAsHex(bytes);
}

uint32_t DecodeLegacyValue(const TLegacyValueTexts& texts, uint32_t tag, uint8_t* destination,
                           uint32_t capacity) {
    const uint64_t unit = LegacyUnitSize(texts.dataType);
    const uint64_t length = texts.valueLength;
    if (texts.valueCount == 0 || length == 0 || unit == 0 || !texts.hasValues) {
        return 0;
    }
    const uint64_t elementSize = length * unit;
    uint64_t result = 0;
    uint64_t lastTextOffset = 0;
    uint64_t lastTextBytes = 0;
    for (size_t j = 0; j < texts.valueCount && j < texts.children.size(); ++j) {
        const uint64_t offset = result;
        result += elementSize;
        if (!texts.children[j]) {
            continue;
        }
        const std::string& text = *texts.children[j];
        const uint64_t room = offset < capacity ? std::min(elementSize, capacity - offset) : 0;
        uint8_t* element = destination + (offset < capacity ? offset : 0);
        if (length > 1) {
            if (texts.format == kFormatHex) {
                const size_t chars = static_cast<size_t>(std::min<uint64_t>(text.size(), 2 * room));
                HexToBytes(text.c_str(), element, chars);
            } else if (texts.format == kFormatAscii) {
                const std::string bytes = UnescapeText(Utf8ToCp866(text), room);
                std::memcpy(element, bytes.data(), bytes.size());
                lastTextOffset = offset;
                lastTextBytes = bytes.size();
            }
            continue;
        }
        uint32_t number = 0;
        switch (texts.format) {
            case kFormatAscii: {
                const std::string converted = Utf8ToCp866(text);
                number = converted.empty() ? 0 : static_cast<uint8_t>(converted[0]);
                break;
            }
            case kFormatPercent:
                CheckNumberText(text, 10, true, tag);
                number = static_cast<uint32_t>(ParseFixedSigned(text.c_str(), 1));
                break;
            case kFormatHex:
                CheckNumberText(text, 16, false, tag);
                number = StrToU32(text.c_str(), nullptr, 16);
                break;
            case kFormatIpAddr:
                if (!ParseIpAddress(text.c_str(), &number)) {
                    RefuseText("Неверный IP-адрес '", text, tag);
                }
                break;
            case kFormatAmount:
                CheckNumberText(text, 10, true, tag);
                number = ParseFixedUnsigned(text.c_str(), 2);
                break;
            default:
                CheckNumberText(text, 10, false, tag);
                number = StrToU32(text.c_str(), nullptr, 10);
                break;
        }
        for (uint64_t i = 0; i < unit && i < room; ++i) {
            element[i] = static_cast<uint8_t>(number >> (8 * i));
        }
    }
    if (texts.format == kFormatAscii && lastTextBytes > 0) {
        // The value ends where the last text ends; zero padding after it is not part of it.
        result = lastTextOffset + lastTextBytes;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(result, capacity));
}
