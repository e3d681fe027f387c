// The event log viewer's text as it grows, piece by piece: the entries of terminal blocks and of
// log files, decoded a piece at a time so that nothing larger than a piece is ever built beside
// the text itself, each piece handed on to be shown as soon as it is decoded. The text has a cap:
// at it the entries stop and a line says how many records were shown. No window here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "editor/device/log_decoder.h"

struct TLogTextLimits {
    size_t text = size_t{32} << 20;        // the most text shown, in bytes (UTF-8, CR LF)
    size_t pieceBytes = size_t{64} << 10;  // record bytes decoded into one piece
};

class TLogText {
  public:
    // Gets each piece of text just added.
    using TShow = std::function<void(std::string_view piece)>;

    // The decoder is kept, not owned. A piece takes at least a record of the largest size.
    explicit TLogText(const TLogDecoder& decoder, TLogTextLimits limits = {});

    // The text with CR LF line ends, as it is shown and saved.
    const std::string& Text() const { return text_; }
    // The records whose entries the text holds.
    size_t Records() const { return records_; }
    // The cap was reached: nothing more is added until Clear.
    bool Full() const { return full_; }
    void Clear();

    // The entries of the area's whole records, then the line of a record cut short at its end.
    void AddRecords(std::span<const uint8_t> area, const TShow& show);
    // A log file: its "NALO " line and records, or its refusal alone; nothing for an empty file.
    void AddLogFile(std::span<const uint8_t> bytes, const TShow& show);

  private:
    void Add(const std::string& piece, const TShow& show);

    const TLogDecoder& decoder_;
    size_t limit_;
    size_t pieceBytes_;
    std::string text_;
    size_t records_ = 0;
    bool full_ = false;
};

// The line that ends a text at its cap of limit bytes after records entries.
std::string LogTextFullLine(size_t limit, size_t records);
