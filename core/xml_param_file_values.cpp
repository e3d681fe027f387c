/*
 * Converts values between TLV bytes and XML text in both directions. EncodeXmlValue writes the
 * typed text, decodes it again with DecodeXmlValue, which the reader uses too, and falls back to
 * plain hexadecimal when the bytes differ; a change to a decoder therefore also changes which
 * values are written typed. Decoders append to their output without clearing it, so the rows of
 * one value add up. Numbers are stored low byte first, and strings are code page 866 in the bytes
 * and 1251 in the text.
 */
#include "core/xml_param_file_values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "core/code_page.h"
#include "core/tag_resolver.h"
#include "core/text_utils.h"

namespace {

// Bytes a code page 1251 XML text cannot hold: C0 controls other than tab, LF and CR, and 98,
// which 1251 leaves unassigned.
bool IsXmlTextByte(uint8_t byte) {
    if (byte < 0x20) {
        return byte == '\t' || byte == '\n' || byte == '\r';
    }
    return byte != 0x98;
}

// Whether the text reaches the reader unchanged as the text of a `value` element: the XML
// library drops a text that is empty or only white space.
bool SurvivesAsElementText(const std::string& text) {
    bool onlySpace = true;
    for (char ch : text) {
        uint8_t byte = static_cast<uint8_t>(ch);
        // CR is refused although XML allows it, because an XML parser turns line ends into LF and
        // the byte would not come back.
        if (!IsXmlTextByte(byte) || byte == '\r') {
            return false;
        }
        if (!IsBlankChar(ch)) {
            onlySpace = false;
        }
    }
    // The flag starts as true, so an empty text is refused along with one made of white space.
    return !onlySpace;
}

// The view points into the caller's text, so that text must outlive it, and the view need not end
// at a terminator.
std::string_view Trimmed(const char* text) {
    std::string_view view(text);
    while (!view.empty() && IsBlankChar(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && IsBlankChar(view.back())) {
        view.remove_suffix(1);
    }
    return view;
}

// A whole unsigned number of 32 bits, decimal or hexadecimal (with an optional 0x prefix).
bool ParseNumber(std::string_view text, int base, uint32_t* value) {
    // The prefix is removed when something follows it; "0x" alone keeps its 'x' and fails as a bad
    // digit.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    uint64_t number = 0;
    for (char ch : text) {
        int digit;
        if (IsDecimalDigit(ch)) {
            digit = ch - '0';
        } else if (base == 16 && IsHexDigit(ch)) {
            digit = HexDigitValue(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        } else {
            return false;
        }
        number = number * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tested after each digit, so `number` is at most 32 bits wide before the next step and
        // the 64-bit sum cannot wrap, however long the text is.
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

// Pairs of hexadecimal digits of either case; nothing else.
bool DecodeHexPairs(std::string_view text, std::vector<uint8_t>& output) {
    if (text.size() % 2 != 0) {
        return false;
    }
    // All digits are checked before the first byte is appended, so a bad text leaves the output as
    // it was. An empty text is valid and adds nothing.
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!IsHexDigit(text[i]) || !IsHexDigit(text[i + 1])) {
            return false;
        }
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        output.push_back(HexPairToByte(
            static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))),
            static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])))));
    }
    return true;
}

std::string HexText(const uint8_t* bytes, uint32_t count) {
    // Widened before doubling so that a large count does not wrap in 32 bits.
    std::string text(2 * static_cast<size_t>(count), '\0');
    BytesToHex(bytes, text.data(), count);
    return text;
}

// A number of 1 to 4 bytes written little-endian in `length` bytes.
uint8_t DecodeNumber(int base, const char* lengthAttribute, const char* text,
                     std::vector<uint8_t>& output, std::string& message) {
    // Hexadecimal "1F4" with length 2 becomes the bytes F4 01. The length is required because the
    // text alone does not tell how many bytes the value had.
    uint32_t length = 0;
    if (lengthAttribute == nullptr || !ParseNumber(Trimmed(lengthAttribute), 10, &length)) {
        message = "Error: sscanf error!";
        return 4;
    }
    if (length < 1 || length > 4) {
        message = std::string("Error: invalid value length '") + lengthAttribute + "'";
        return 4;
    }
    uint32_t number = 0;
    // Length 4 is tested first because shifting a 32-bit number by 32 bits is undefined. For
    // length 1, 255 >> 8 is 0 and fits, while 256 >> 8 is 1 and is refused.
    bool fits =
        ParseNumber(Trimmed(text), base, &number) && (length == 4 || (number >> (8 * length)) == 0);
    if (!fits) {
        message = std::string("Error: invalid number '") + text + "'";
        return 4;
    }
    for (uint32_t k = 0; k < length; ++k) {
        output.push_back(static_cast<uint8_t>(number >> (8 * k)));
    }
    return 0;
}

uint8_t DecodeIp(const char* text, std::vector<uint8_t>& output, std::string& message) {
    // Copied into a string because ParseIpAddress gets a plain character pointer, and the trimmed
    // view may end before the terminator.
    std::string address(Trimmed(text));
    uint32_t number = 0;
    if (!ParseIpAddress(address.c_str(), &number)) {
        message = std::string("Error: invalid ip address '") + text + "'";
        return 4;
    }
    for (int k = 0; k < 4; ++k) {
        output.push_back(static_cast<uint8_t>(number >> (8 * k)));
    }
    return 0;
}

// The text is not trimmed, since spaces are part of a string. On a bad escape the characters
// before it are already in the output.
uint8_t DecodeString(const char* text, std::vector<uint8_t>& output, std::string& message) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\\') {
            output.push_back(CharTo866(static_cast<uint8_t>(*p)));
            continue;
        }
        // For a backslash at the very end this is the terminator, which matches no escape and so
        // gives the error.
        char next = p[1];
        if (next == '\\') {
            output.push_back('\\');
        } else if (next == 'n') {
            output.push_back('\n');
        } else if (next == 'r') {
            output.push_back('\r');
        } else {
            message =
                std::string("Error xml-string in string'") + text + "' in substring '" + p + "'";
            return 8;
        }
        ++p;
    }
    return 0;
}

// A row must scan as eight decimal digits, eight more and a hexadecimal byte, as files of this
// format have always been checked.
bool IsBinTableRow(const char* text) {
    // Just the count of conversions matters; the numbers are thrown away. "1234567812345678AB"
    // passes, while a row beginning with FF does not, so EncodeXmlValue writes a table with such a
    // row untyped.
    unsigned long first = 0;
    unsigned long second = 0;
    unsigned int last = 0;
    return std::sscanf(text, "%08lu%08lu%02X", &first, &second, &last) == 3;
}

uint8_t DecodeHexData(const char* text, std::vector<uint8_t>& output, std::string& message) {
    if (!DecodeHexPairs(Trimmed(text), output)) {
        message = std::string("Error: invalid hex data '") + text + "'";
        return 4;
    }
    return 0;
}

// The reverse of DecodeString. Escaping the line breaks also keeps them from being changed or
// dropped as XML white space. Each byte gives one or two characters, hence the reserve.
std::string EncodeString(const uint8_t* value, uint32_t length) {
    std::string text;
    text.reserve(2 * static_cast<size_t>(length));
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = value[i];
        if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\\') {
            text += "\\\\";
        } else {
            text += static_cast<char>(CharTo1251(byte));
        }
    }
    return text;
}

uint32_t NumberOf(const uint8_t* value, uint32_t length) {
    switch (length) {
        case 1:
            return value[0];
        case 2:
            return GetU16LE(value);
        case 4:
            return GetU32LE(value);
        // A length without a number form gives 0 and is left for the read-back check to sort out.
        // The bytes 01 02 03 become "0", which decodes to 00 00 00 and is rejected; three zero
        // bytes do read back and stay typed.
        default:
            return 0;
    }
}

std::string Format(const char* format, uint32_t number) {
    // Enough for the ten digits of 4294967295 and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// The typed texts, before the check that they read back.
XmlValueText EncodeTyped(const uint8_t* value, uint32_t length, uint8_t type, int32_t rowWidth) {
    XmlValueText result;
    result.type = type;
    uint32_t number = NumberOf(value, length);
    switch (type) {
        case kXmlString:
            result.rows.push_back(EncodeString(value, length));
            break;
        case kXmlUnsigned:
            result.length = length;
            result.rows.push_back(Format("%u", number));
            break;
        case kXmlHex:
            result.length = length;
            result.rows.push_back(Format("%X", number));
            break;
        case kXmlIp: {
            // Four numbers of up to three digits, three dots and the terminator take exactly 16
            // bytes.
            char text[16];
            // The low byte comes first, so the first stored byte is the first number of the
            // address. A value that is not 4 bytes long fails the read-back check, because
            // DecodeIp yields 4.
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", number & 0xFF, (number >> 8) & 0xFF,
                          (number >> 16) & 0xFF, number >> 24);
            result.rows.push_back(text);
            break;
        }
        case kXmlBinTable:
            // The width must be known to be positive before it is used as a divisor. With width 9,
            // 18 bytes give two rows of 18 digits, while 20 bytes do not divide evenly and go
            // untyped.
            if (rowWidth <= 0 || length % static_cast<uint32_t>(rowWidth) != 0) {
                result.type = kXmlUntyped;
                break;
            }
            for (uint32_t row = 0; row < length; row += static_cast<uint32_t>(rowWidth)) {
                result.rows.push_back(HexText(value + row, static_cast<uint32_t>(rowWidth)));
            }
            break;
        default:
            result.type = kXmlUntyped;
            break;
    }
    return result;
}

bool ReadsBack(const XmlValueText& text, const uint8_t* value, uint32_t length) {
    // Kept in a named string because the pointer taken from it is used throughout the loop. Types
    // other than unsigned and hex pass null, as their decoders use no length.
    std::string lengthText = std::to_string(text.length);
    const char* lengthAttribute =
        text.type == kXmlUnsigned || text.type == kXmlHex ? lengthText.c_str() : nullptr;
    std::vector<uint8_t> decoded;
    std::string message;
    for (const std::string& row : text.rows) {
        if (!SurvivesAsElementText(row) ||
            DecodeXmlValue(text.type, lengthAttribute, row.c_str(), decoded, message) != 0) {
            return false;
        }
    }
    // The sizes are compared first, so std::equal never reads beyond the end of `value`.
    return decoded.size() == length && std::equal(decoded.begin(), decoded.end(), value);
}

}  // namespace

const char* XmlTypeName(uint8_t type) {
    switch (type) {
        case kXmlString:
            return "string";
        case kXmlUnsigned:
            return "unsigned";
        case kXmlHex:
            return "hex";
        case kXmlBinTable:
            return "bintable";
        case kXmlIp:
            return "ip";
        // An untyped value has no type name, which null tells the caller.
        default:
            return nullptr;
    }
}

XmlValueText EncodeXmlValue(const uint8_t* value, uint32_t length, uint8_t type, int32_t rowWidth) {
    if (type != kXmlUntyped) {
        XmlValueText typed = EncodeTyped(value, length, type, rowWidth);
        if (typed.type != kXmlUntyped && ReadsBack(typed, value, length)) {
            return typed;
        }
    }
    // Hexadecimal pairs can express any bytes, so this form needs no read-back check.
    XmlValueText untyped;
    untyped.rows.push_back(HexText(value, length));
    return untyped;
}

// The order decides when both attributes are present: hex, unsigned and ip win over string="true",
// which in turn wins over bintable. An unknown type name counts as untyped and is read as
// hexadecimal pairs.
uint8_t XmlReadType(const char* typeAttribute, const char* stringAttribute) {
    auto typeIs = [typeAttribute](const char* name) {
        return typeAttribute != nullptr && CompareNoCase(typeAttribute, name) == 0;
    };
    if (typeIs("hex")) {
        return kXmlHex;
    }
    if (typeIs("unsigned")) {
        return kXmlUnsigned;
    }
    if (typeIs("ip")) {
        return kXmlIp;
    }
    if (typeIs("string") ||
        (stringAttribute != nullptr && CompareNoCase(stringAttribute, "true") == 0)) {
        return kXmlString;
    }
    return typeIs("bintable") ? kXmlBinTable : kXmlUntyped;
}

uint8_t DecodeXmlValue(uint8_t type, const char* lengthAttribute, const char* text,
                       std::vector<uint8_t>& output, std::string& message) {
    if (text == nullptr) {
        // A string element without text is read as one space. An empty string value therefore
        // cannot be written as a string: SurvivesAsElementText refuses it and it goes out untyped.
        if (type == kXmlString) {
            output.push_back(' ');
        } else {
            // Just a warning: the code stays 0 and the element adds no bytes.
            message = "Warning: Tag without data!";
        }
        return 0;
    }
    switch (type) {
        case kXmlHex:
            return DecodeNumber(16, lengthAttribute, text, output, message);
        case kXmlUnsigned:
            return DecodeNumber(10, lengthAttribute, text, output, message);
        case kXmlIp:
            return DecodeIp(text, output, message);
        case kXmlString:
            return DecodeString(text, output, message);
        case kXmlBinTable:
            // The scan looks at no more than the start of the row; DecodeHexData then checks and
            // decodes all of it.
            if (!IsBinTableRow(text)) {
                message = std::string("Bin table element '") + text + "'error\n";
                return 4;
            }
            return DecodeHexData(text, output, message);
        default:
            return DecodeHexData(text, output, message);
    }
}

// Makes a name fit for an XML comment, which may not contain two hyphens in a row or end with one.
// Bytes the text cannot hold become '?'.
std::string XmlCommentText(const std::string& name) {
    std::string text;
    text.reserve(name.size() + 2);
    for (char ch : name) {
        if (!IsXmlTextByte(static_cast<uint8_t>(ch))) {
            ch = '?';
        }
        // Looks at the last character written, not the last one read, so longer runs are split
        // too: "---" becomes "- - -", and the final check adds a space after it.
        if (ch == '-' && !text.empty() && text.back() == '-') {
            text += ' ';
        }
        text += ch;
    }
    if (!text.empty() && text.back() == '-') {
        text += ' ';
    }
    return text;
}
