#include "editor/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/atomic_file.h"
#include "core/system_error_text.h"
#include "terminal/app_exception.h"

EPlainException FileReadError(const std::string& path, int error) {
    std::string message = "Ошибка чтения файла '" + path + "'";
    if (error != 0) {
        message += ": " + std::string(SystemErrorText(error));
    }
    return EPlainException(message);
}

void LoadWholeFile(const std::string& path, MemoryStream& stream) {
    errno = 0;
    if (!stream.LoadFromFile(path)) {
        throw FileReadError(path, errno);
    }
}

void AppendWholeFile(const std::string& path, MemoryStream& stream, uint64_t limit) {
    errno = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        throw FileReadError(path, errno);
    }
    limit = std::min(limit, kMaxDocumentBytes);
    stream.SetPosition(stream.Size());
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (n > limit || stream.Size() > limit - n) {
            throw EPlainException("Ошибка чтения файла '" + path +
                                  "': документ больше допустимых " + std::to_string(limit) +
                                  " байт");
        }
        stream.Write(chunk, static_cast<uint32_t>(n));
    }
    // A directory, or a read error part-way, is no file content.
    if (std::ferror(file.get()) != 0) {
        throw FileReadError(path, errno);
    }
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    if (const int error = WriteFileAtomically(path, data, size); error != 0) {
        FailWriting(path, error);
    }
}

void FailWriting(const std::string& path, int error) {
    throw EPlainException("Ошибка записи файла '" + path + "': " + SystemErrorText(error));
}
