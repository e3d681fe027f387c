#include "editor/whole_file.h"

#include <cerrno>

#include "core/atomic_file.h"
#include "core/system_error_text.h"
#include "terminal/app_exception.h"

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw EPlainException("Ошибка записи файла '" + path + "': " + SystemErrorText(error));
}

}  // namespace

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

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    if (const int error = WriteFileAtomically(path, data, size); error != 0) {
        Fail(path, error);
    }
}
