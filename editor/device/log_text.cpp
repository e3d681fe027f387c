#include "editor/device/log_text.h"

#include <algorithm>

TLogText::TLogText(const TLogDecoder& decoder, TLogTextLimits limits)
    : decoder_(decoder),
      limit_(limits.text),
      pieceBytes_(std::max(limits.pieceBytes, kLogRecordHeader + 255)) {}

void TLogText::Clear() {
    text_.clear();
    text_.shrink_to_fit();
    records_ = 0;
    full_ = false;
}

void TLogText::Add(const std::string& piece, const TShow& show) {
    if (piece.empty()) {
        return;
    }
    text_ += piece;
    show(std::string_view(text_).substr(text_.size() - piece.size()));
}

void TLogText::AddRecords(std::span<const uint8_t> area, const TShow& show) {
    while (!full_) {
        const std::span<const uint8_t> chunk = area.first(std::min(area.size(), pieceBytes_));
        const size_t room = limit_ - std::min(limit_, text_.size());
        const TLogBlockText piece = decoder_.AppendLogRecords(chunk, room);
        records_ += piece.records;
        Add(piece.text, show);
        if (piece.limited) {
            full_ = true;
            Add(LogTextFullLine(limit_, records_), show);
            return;
        }
        if (chunk.size() == area.size()) {
            Add(UndecodedBytesLine(piece.undecoded), show);
            return;
        }
        // The next chunk starts with the record the end of this one cut.
        area = area.subspan(chunk.size() - piece.undecoded);
    }
}

void TLogText::AddLogFile(std::span<const uint8_t> bytes, const TShow& show) {
    const TLogFileParts file = SplitLogFile(bytes);
    Add(file.line, show);
    if (!file.refused && !file.line.empty()) {
        AddRecords(file.records, show);
    }
}

std::string LogTextFullLine(size_t limit, size_t records) {
    return "Текст журнала больше " + std::to_string(limit >> 20) +
           " МиБ, остальные записи не показаны. Показано записей: " + std::to_string(records) +
           "\r\n";
}
