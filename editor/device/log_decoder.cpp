#include "editor/device/log_decoder.h"

#include <algorithm>
#include <cstdio>

#include "core/byte_order.h"
#include "core/code_page.h"
#include "core/text_utils.h"
#include "core/tlv_stream.h"

namespace {

constexpr uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint32_t kUnknownValue = 0xFFFFFFFFu;
const char kEllipsis[] = "…";

uint32_t MonthDays(uint32_t year, uint32_t month) {
    return month == 2 && IsLeapYear1990(year) ? 29 : kMonthDays[month - 1];
}

uint32_t YearDays(uint32_t year) {
    return IsLeapYear1990(year) ? 366 : 365;
}

bool IsContinuationByte(char ch) {
    return (static_cast<uint8_t>(ch) & 0xC0) == 0x80;
}

// "%lu.%02lu" or "%lu.%03lu" of a 32-bit value, "?" for FFFFFFFF.
std::string FixedPoint(uint32_t value, uint32_t scale, int digits) {
    if (value == kUnknownValue) {
        return "?";
    }
    char text[24];
    std::snprintf(text, sizeof text, "%lu.%0*lu", static_cast<unsigned long>(value / scale), digits,
                  static_cast<unsigned long>(value % scale));
    return text;
}

}  // namespace

bool IsLeapYear1990(uint32_t year) {
    return year % 4 == 0;
}

uint32_t DaysSince1990(uint32_t date) {
    const uint32_t year = date / 10000;
    const uint32_t month = date / 100 % 100;
    const uint32_t day = date % 100;
    uint32_t days = 0;
    for (uint32_t y = 1990; y < year; ++y) {
        days += YearDays(y);
    }
    for (uint32_t m = 1; m < month && m <= 12; ++m) {
        days += MonthDays(year, m);
    }
    return days + (day > 0 ? day - 1 : 0);
}

uint32_t SecondsSince1990(uint32_t date, uint32_t time) {
    const uint32_t hours = time / 10000;
    const uint32_t minutes = time / 100 % 100;
    const uint32_t seconds = time % 100;
    return ((DaysSince1990(date) * 24 + hours) * 60 + minutes) * 60 + seconds;
}

void SplitSeconds1990(uint32_t seconds, uint32_t* date, uint32_t* time) {
    const uint32_t second = seconds % 60;
    const uint32_t minute = seconds / 60 % 60;
    const uint32_t hour = seconds / 3600 % 24;
    uint32_t days = seconds / 86400;
    uint32_t year = 1990;
    while (days >= YearDays(year)) {
        days -= YearDays(year);
        ++year;
    }
    uint32_t month = 1;
    while (days >= MonthDays(year, month)) {
        days -= MonthDays(year, month);
        ++month;
    }
    *date = year * 10000 + month * 100 + days + 1;
    *time = hour * 10000 + minute * 100 + second;
}

void SetLogMaskBit(TLogMask& mask, uint8_t event) {
    mask[event / 8] |= static_cast<uint8_t>(0x80u >> (event % 8));
}

bool LogMaskBit(const TLogMask& mask, uint8_t event) {
    return (mask[event / 8] & (0x80u >> (event % 8))) != 0;
}

std::string CutUtf8(const std::string& text, size_t limit) {
    size_t characters = 0;
    size_t keep = 0;  // bytes of the first limit - 1 characters
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i])) {
            continue;
        }
        if (characters == limit - 1) {
            keep = i;
        }
        if (++characters > limit) {
            return text.substr(0, keep) + kEllipsis;
        }
    }
    return text;
}

std::string TLogDecoder::ResourceText(uint32_t identifier, uint32_t tag, size_t limit,
                                      bool* found) const {
    char buffer[kLogNameLimit];
    uint32_t size = static_cast<uint32_t>(std::min(limit, sizeof buffer));
    const int exists = resource_.FindRecordValue(identifier, tag, buffer, &size);
    if (found != nullptr) {
        *found = exists != 0;
    }
    if (!exists) {
        return {};
    }
    // A text ends at its first NUL, as the terminal's own buffers do.
    std::string text(buffer, size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return Cp866ToUtf8(text);
}

std::string TLogDecoder::EventName(uint8_t event) const {
    bool found = false;
    std::string name = ResourceText(kLogEventBase + event, kTagRecordText, kLogNameLimit, &found);
    return found ? name : "Событие: " + std::to_string(event);
}

std::string TLogDecoder::EventTemplate(uint8_t event) const {
    return ResourceText(kLogEventBase + event, kTagRecordHint, kLogNameLimit, nullptr);
}

std::vector<std::string> TLogDecoder::EventNames() const {
    std::vector<std::string> names;
    for (uint32_t event = 0; event < 256; ++event) {
        bool found = false;
        std::string name =
            ResourceText(kLogEventBase + event, kTagRecordText, kLogNameLimit, &found);
        if (!found) {
            break;
        }
        names.push_back(std::move(name));
    }
    return names;
}

bool TLogDecoder::FormatLogField(std::span<const uint8_t> data, size_t& pos,
                                 std::string& text) const {
    if (pos >= data.size()) {
        return false;
    }
    const uint8_t* value = data.data() + pos + 1;
    const size_t left = data.size() - pos - 1;  // bytes after the letter
    size_t used = 0;
    std::string out;
    switch (data[pos]) {
        case 'V':
            if (left < 1) {
                return false;
            }
            out = ResourceText(kLogVTextBase + value[0], kTagRecordText, kLogVTextLimit, nullptr);
            used = 1;
            break;
        case 'a':
        case 'v':
            if (left < 4) {
                return false;
            }
            out = data[pos] == 'a' ? FixedPoint(GetU32LE(value), 100, 2)
                                   : FixedPoint(GetU32LE(value), 1000, 3);
            used = 4;
            break;
        case 'b':
            if (left < 1) {
                return false;
            }
            out = value[0] != 0 ? "Успешно" : "Ошибка";
            used = 1;
            break;
        case 'c':
            if (left < 1) {
                return false;
            }
            out = std::to_string(value[0]);
            used = 1;
            break;
        case 'd':
            if (left < 4) {
                return false;
            }
            out = std::to_string(GetU32LE(value));
            used = 4;
            break;
        case 'l':
            if (left < 4) {
                return false;
            }
            out = std::to_string(static_cast<int32_t>(GetU32LE(value)));
            used = 4;
            break;
        case 'h': {
            if (left < 1 || left - 1 < value[0]) {
                return false;
            }
            const size_t count = value[0];
            std::string hex(2 * count + 1, '\0');
            BytesToHex(value + 1, hex.data(), count);
            hex.resize(2 * count);
            out = hex;
            used = 1 + count;
            break;
        }
        case 'i':
            if (left < 4) {
                return false;
            }
            out = std::to_string(value[0]) + "." + std::to_string(value[1]) + "." +
                  std::to_string(value[2]) + "." + std::to_string(value[3]);
            used = 4;
            break;
        case 'm':
            // Its two bytes count only where they end the data; elsewhere just the letter goes.
            used = left == 2 ? 2 : 0;
            break;
        case 'o': {
            if (left < 2) {
                return false;
            }
            const uint16_t number = GetU16LE(value);
            const uint32_t code = number < 1000 ? number : number - 1000u;
            out = ResourceText(kLogOTextBase + code, kTagRecordText, kLogOTextLimit, nullptr);
            used = 2;
            break;
        }
        case 's': {
            size_t end = 0;
            while (end < left && value[end] != 0) {
                ++end;
            }
            out = Cp866ToUtf8(std::string(reinterpret_cast<const char*>(value), end));
            used = end < left ? end + 1 : end;
            break;
        }
        case 'w':
            if (left < 2) {
                return false;
            }
            out = std::to_string(GetU16LE(value));
            used = 2;
            break;
        default:
            break;
    }
    pos += 1 + used;
    text = std::move(out);
    return true;
}

TLogRecordText TLogDecoder::FormatLogRecordText(std::span<const uint8_t> data,
                                                const std::string& format) const {
    TLogRecordText result;
    size_t pos = 0;
    // The next field's text; a final "m" (its two bytes end the data) gives the milliseconds.
    auto next = [&](std::string& field) {
        if (pos < data.size() && data[pos] == 'm' && data.size() - pos == 3) {
            const uint16_t ms = GetU16LE(data.data() + pos + 1);
            result.milliseconds = ms < 1000 ? ms : 0;
        }
        return FormatLogField(data, pos, field);
    };
    std::string text;
    std::string field;
    if (!format.empty()) {
        for (const char ch : format) {
            if (ch != '%') {
                text += ch;
                continue;
            }
            if (!next(field)) {
                break;  // no field left for it: the rest of the template is dropped
            }
            text += field;
        }
        // Fields the template left unused still give their milliseconds.
        while (next(field)) {
        }
    } else {
        while (next(field)) {
            text += field;
            text += "\r\n";
        }
    }
    result.text = CutUtf8(text, kLogRecordTextLimit);
    return result;
}

TLogBlockText TLogDecoder::AppendLogRecords(std::span<const uint8_t> area,
                                            size_t textLimit) const {
    TLogBlockText block;
    size_t offset = 0;
    while (area.size() - offset >= kLogRecordHeader &&
           area.size() - offset - kLogRecordHeader >= area[offset + 5]) {
        const uint8_t* record = area.data() + offset;
        const uint8_t event = record[4];
        const std::span<const uint8_t> data(record + kLogRecordHeader, record[5]);
        uint32_t date = 0;
        uint32_t time = 0;
        SplitSeconds1990(GetU32LE(record), &date, &time);
        const TLogRecordText fields = FormatLogRecordText(data, EventTemplate(event));
        char stamp[48];
        std::snprintf(
            stamp, sizeof stamp, "%02lu/%02lu/%02lu %02lu:%02lu:%02lu.%03lu ",
            static_cast<unsigned long>(date % 100), static_cast<unsigned long>(date / 100 % 100),
            static_cast<unsigned long>(date / 10000 % 100),
            static_cast<unsigned long>(time / 10000), static_cast<unsigned long>(time / 100 % 100),
            static_cast<unsigned long>(time % 100),
            static_cast<unsigned long>(fields.milliseconds));
        const std::string entry = stamp + EventName(event) + "\r\n" + fields.text + "\r\n\r\n";
        if (entry.size() > textLimit - std::min(textLimit, block.text.size())) {
            block.limited = true;
            break;
        }
        block.text += entry;
        ++block.records;
        offset += kLogRecordHeader + data.size();
    }
    block.undecoded = area.size() - offset;
    return block;
}

std::string UndecodedBytesLine(size_t undecoded) {
    if (undecoded == 0) {
        return {};
    }
    return "Неполная запись в конце: не декодировано байт: " + std::to_string(undecoded) + "\r\n";
}

TLogFileParts SplitLogFile(std::span<const uint8_t> bytes) {
    TLogFileParts file;
    if (bytes.empty()) {
        return file;
    }
    size_t header = 0;
    while (header < bytes.size() && bytes[header] != 0) {
        ++header;
    }
    const size_t headerLength = header < bytes.size() ? header + 1 : header;
    if (headerLength > kLogHeaderLimit) {
        file.refused = true;
        file.line =
            "Некорректный формат файла. Вероятнее всего, лог зашифрован. Воспользуйтесь утилитой "
            "trondel из NALO-репозитория.\r\n";
        return file;
    }
    file.line = "NALO " +
                Cp866ToUtf8(std::string(reinterpret_cast<const char*>(bytes.data()), header)) +
                "\r\n";
    file.records = bytes.subspan(headerLength);
    return file;
}
