/*
 * Turns one log entry into text. FormatLogRecord writes the date and time, adds the text
 * LogTypeText picks, and appends the bytes either raw or through HexDump, as LogTypeIsHexDump
 * decides. The first character of the type's text doubles as the marker on the dump's continuation
 * lines.
 */
#include "agent/platform/log_record_format.h"

#include <cstdio>

namespace {

constexpr uint32_t kBytesPerLine = 16;
// The 5 + 1 + 8 + 1 characters of "DD.MM hh:mm:ss ", which puts continuation markers under the
// first line's marker.
constexpr int kHeadWidth = 15;

}  // namespace

const char* LogTypeText(int32_t type) {
    switch (type) {
        case 0:
            return "Connected ";
        case 1:
            return "Disconnected\r\n";
        case 2:
        case 6:
        case 8:
            return ">";
        case 3:
        case 7:
        case 9:
            return "<";
        case 4:
            return "Error ";
        case 5:
            return "r";
        default:
            return "";
    }
}

bool LogTypeIsHexDump(int32_t type) {
    return type == 2 || type == 3 || type == 5 || type == 6 || type == 7;
}

std::string HexDump(char marker, const uint8_t* data, uint32_t length) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    if (data == nullptr || length == 0) {
        return out;
    }
    // Rounds up without adding to length, which could wrap near 2^32: 17 bytes give 1 + 1 = 2
    // lines.
    const uint32_t lines = length / kBytesPerLine + (length % kBytesPerLine != 0 ? 1 : 0);
    // 48 for the hex fields, 16 printable, 2 for the line end, 15 blanks and 1 marker make 82.
    out.reserve(static_cast<size_t>(lines) * 82);
    for (uint32_t line = 0; line < lines; ++line) {
        const uint32_t first = line * kBytesPerLine;
        const size_t fieldsStart = out.size();
        for (uint32_t i = 0; i < kBytesPerLine; ++i) {
            if (first + i < length) {
                const uint8_t byte = data[first + i];
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 0x0F];
                out += ' ';
            } else {
                out += "   ";
            }
        }
        // Replaces the blank after the sixteenth field, so the bar stands at the same column in a
        // short last line.
        out[fieldsStart + 3 * kBytesPerLine - 1] = '|';
        for (uint32_t i = 0; i < kBytesPerLine; ++i) {
            if (first + i < length) {
                const uint8_t byte = data[first + i];
                // Bytes below 0x20 become dots, so a CR or LF in the data cannot break the line;
                // 0x7F and above pass unchanged.
                out += byte >= 0x20 ? static_cast<char>(byte) : '.';
            } else {
                out += ' ';
            }
        }
        if (line + 1 < lines) {
            out += "\r\n";
            out.append(kHeadWidth, ' ');
            out += marker;
        }
    }
    return out;
}

std::string FormatLogRecord(uint32_t date, uint32_t time, int32_t type, const uint8_t* data,
                            uint32_t length) {
    const char* text = LogTypeText(type);
    char head[64];
    // Date 20240315 and time 93005 give "15.03 09:30:05 ".
    std::snprintf(
        head, sizeof head, "%02lu.%02lu %02lu:%02lu:%02lu %s",
        static_cast<unsigned long>(date % 100), static_cast<unsigned long>(date / 100 % 100),
        static_cast<unsigned long>(time / 10000), static_cast<unsigned long>(time / 100 % 100),
        static_cast<unsigned long>(time % 100), text);
    std::string out = head;
    if (data != nullptr && length != 0) {
        if (LogTypeIsHexDump(type)) {
            // Each hex dump type has a non-empty text, so text[0] is a real marker.
            out += HexDump(text[0], data, length);
        } else {
            out.append(reinterpret_cast<const char*>(data), length);
        }
    }
    out += "\r\n";
    return out;
}
