#include "editor/files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/atomic_file.h"
#include "core/system_error_text.h"
#include "editor/model/app_exception.h"

EPlainException FileReadError(const std::string& path, int error) {
    std::string message = "Ошибка чтения файла '" + path + "'";
    if (error != 0) {
        message += ": " + std::string(SystemErrorText(error));
    }
    return EPlainException(message);
}

EPlainException FileReadError(const std::string& path, const TFileError& error) {
    return EPlainException("Ошибка чтения файла '" + path + "': " + FileErrorText(error));
}

void LoadWholeFile(const std::string& path, MemoryStream& stream) {
    if (const TFileError error = stream.LoadFromFile(path, kMaxParameterFileBytes)) {
        throw FileReadError(path, error);
    }
}

void AppendWholeFile(const std::string& path, MemoryStream& stream, uint64_t limit) {
    limit = std::min<uint64_t>(limit, UINT32_MAX);
    TRegularFile file(path, limit);
    std::vector<uint8_t>& bytes = stream.Bytes();
    const size_t before = bytes.size();
    // The size is known before a byte is read: a file that would not fit is not read at all.
    if (file.IsOpen() && before <= limit && file.Size() <= limit - before && file.ReadAll(bytes) &&
        bytes.size() <= limit) {
        stream.SetPosition(stream.Size());
        return;
    }
    bytes.resize(std::min(bytes.size(), before));
    if (file.Error()) {
        throw FileReadError(path, file.Error());
    }
    throw EPlainException("Ошибка чтения файла '" + path + "': документ больше допустимых " +
                          std::to_string(limit) + " байт");
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    if (const int error = WriteFileAtomically(path, data, size); error != 0) {
        FailWriting(path, error);
    }
}

void FailWriting(const std::string& path, int error) {
    throw EPlainException("Ошибка записи файла '" + path + "': " + SystemErrorText(error));
}
