// The terminal's event log as text: the 1990 time base, the event mask, and the decoding of
// event records (4-byte time, event number, data length, lettered fields) with the names and
// templates of the error and log text resource. No window here; the log viewer shows the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TLVStream;

// ---- Time base: days from 1990-01-01, every year divisible by 4 a leap year ----
// Dates are YYYYMMDD numbers, times HHMMSS numbers.
bool IsLeapYear1990(uint32_t year);
uint32_t DaysSince1990(uint32_t date);
uint32_t SecondsSince1990(uint32_t date, uint32_t time);
void SplitSeconds1990(uint32_t seconds, uint32_t* date, uint32_t* time);
// The dates a search may name: the 32-bit time holds more, but after 2100-02-28 the every-fourth-
// year rule and the calendar of the date pickers part.
constexpr uint32_t kFirstLogDate = 19900101;
constexpr uint32_t kLastLogDate = 21000228;

// ---- Event mask: bit 0x80 >> (e mod 8) of byte e / 8 stands for event e ----
constexpr size_t kLogMaskSize = 32;
using TLogMask = std::array<uint8_t, kLogMaskSize>;
void SetLogMaskBit(TLogMask& mask, uint8_t event);
bool LogMaskBit(const TLogMask& mask, uint8_t event);

// ---- Resource identifiers and limits ----
constexpr uint32_t kLogEventBase = 400000;  // DF0E name, DF5E template of event e
constexpr uint32_t kLogOTextBase = 200400;  // DF0E text of an "o" field
constexpr uint32_t kLogVTextBase = 200700;  // DF0E text of a "V" field
constexpr size_t kLogNameLimit = 255;       // characters of a name or a template
constexpr size_t kLogVTextLimit = 254;
constexpr size_t kLogOTextLimit = 49;
constexpr size_t kLogRecordTextLimit = 299;  // characters of a record's formatted text
constexpr size_t kLogRecordHeader = 6;       // time, event, data length
constexpr size_t kLogHeaderLimit = 256;      // bytes of a log file's header, its NUL counted

// One record's fields as text, and the milliseconds a final "m" field gave (0 without).
struct TLogRecordText {
    std::string text;
    uint32_t milliseconds = 0;
};

// What a block of records gave: the text of every whole record decoded, and the bytes after the
// last of them left undecoded: a record cut short, or (limited) the records whose entries did not
// fit within the text limit.
struct TLogBlockText {
    std::string text;
    size_t records = 0;
    size_t undecoded = 0;
    bool limited = false;
};

class TLogDecoder {
  public:
    // The resource is kept, not owned; it may hold no records at all.
    explicit TLogDecoder(const TLVStream& resource) : resource_(resource) {}

    // The event's name (UTF-8): the resource's DF0E, empty when the record has none, or
    // "Событие: %d" when the resource has no record of the event.
    std::string EventName(uint8_t event) const;
    // The event's template (UTF-8); empty when there is none.
    std::string EventTemplate(uint8_t event) const;
    // The names of events 0, 1, ... up to the first without a record (at most 256).
    std::vector<std::string> EventNames() const;

    // The text of the field at pos of the record data; pos moves past it. False (pos and text
    // unchanged) when the field's bytes run past the data: the record's decoding ends there.
    bool FormatLogField(std::span<const uint8_t> data, size_t& pos, std::string& text) const;
    // The record data formatted by the template (UTF-8; empty: one field a line), at most
    // kLogRecordTextLimit characters, cut at a whole character with "…" when longer. The
    // template's "%" is its only placeholder: every "%" takes the next field's text.
    TLogRecordText FormatLogRecordText(std::span<const uint8_t> data,
                                       const std::string& format) const;
    // The entry of every whole record of the area, each "dd/mm/yy hh:mm:ss.mmm name\r\n
    // text\r\n" followed by the memo's own line break; CR LF line ends throughout. The text
    // stays within textLimit bytes: the decoding stops before an entry that would pass it.
    TLogBlockText AppendLogRecords(std::span<const uint8_t> area,
                                   size_t textLimit = SIZE_MAX) const;

  private:
    std::string ResourceText(uint32_t identifier, uint32_t tag, size_t limit, bool* found) const;

    const TLVStream& resource_;
};

// A log file's parts: the "NALO " line with its header and the area of its records after the
// header, or (refused) the refusal line of a file whose header is longer than kLogHeaderLimit
// bytes, with no records. The line ends in CR LF; both are empty for an empty file.
struct TLogFileParts {
    bool refused = false;
    std::string line;
    std::span<const uint8_t> records;
};
TLogFileParts SplitLogFile(std::span<const uint8_t> bytes);

// The line the viewer adds when an area ended in a record cut short; empty when none was.
std::string UndecodedBytesLine(size_t undecoded);
// Cuts UTF-8 text to at most limit characters, ending it with "…" (counted) when it was longer.
std::string CutUtf8(const std::string& text, size_t limit);
