#include "editor/device/log_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/memory_stream.h"
#include "core/regular_file.h"
#include "editor/model/app_exception.h"
#include "editor/files/resource_stream.h"
#include "editor/files/whole_file.h"

void TLogReader::Open() {
    Close();
    // The viewer's own window stays as it is: the session only switches the message pump off.
    static TNoDeviceWindow noWindow;
    session_.emplace(noWindow, TDeviceSessionOptions{.suppressPump = 1}, pad_);
    try {
        session_->Connect(TFraming::Binary);
    } catch (...) {
        Close();  // a port failure too leaves the port closed
        throw;
    }
    if (!pad_.GetStatus()) {
        Fail();
    }
}

std::span<const uint8_t> TLogReader::Start(uint32_t from, uint32_t to, const TLogMask* mask) {
    if (!pad_.StartLogRead(from, to, mask ? mask->data() : nullptr, block_, sizeof block_,
                           &length_)) {
        Fail();
    }
    return {block_, static_cast<size_t>(length_)};
}

std::span<const uint8_t> TLogReader::Next(const TLogMask* mask) {
    if (!pad_.NextLogRead(mask ? mask->data() : nullptr, block_, sizeof block_, &length_)) {
        Fail();
    }
    return {block_, static_cast<size_t>(length_)};
}

void TLogReader::Close() {
    session_.reset();
}

void TLogReader::Fail() {
    try {
        session_->Fail(kLogTerminalError);
    } catch (...) {
        Close();
        throw;
    }
}

const TLVStream& RequireLogResource(const MemoryStream& bytes, const std::string& path) {
    if (bytes.Size() == 0 || !ResourceStream) {
        throw EPlainException("Не загружен файл ресурсов:\n" + path);
    }
    return *ResourceStream;
}

std::vector<uint8_t> ReadLogFile(const std::string& path, size_t limit) {
    // Only a regular file; its size is checked as it is read, with the log's own message.
    TRegularFile opened(path, UINT64_MAX);
    FILE* file = opened.ReleaseToStream();
    if (file == nullptr) {
        throw FileReadError(path, opened.Error());
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n = 0;
    // One byte past the limit tells a file that is too large.
    while (bytes.size() <= limit &&
           (n = std::fread(chunk, 1, std::min(sizeof chunk, limit + 1 - bytes.size()), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const int error = std::ferror(file) ? errno : 0;
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        throw FileReadError(path, error);
    }
    if (bytes.size() > limit) {
        throw EPlainException("Файл журнала больше " + std::to_string(limit >> 20) +
                              " МиБ, он не открыт:\n" + path);
    }
    return bytes;
}
