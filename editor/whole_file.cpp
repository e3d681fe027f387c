#include "editor/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "terminal/app_exception.h"

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw EPlainException("Ошибка записи файла '" + path + "': " + std::strerror(error));
}

[[noreturn]] void FailReading(const std::string& path, int error) {
    std::string message = "Ошибка чтения файла '" + path + "'";
    if (error != 0) {
        message += ": " + std::string(std::strerror(error));
    }
    throw EPlainException(message);
}

// Writes every byte; the errno of the failure otherwise.
int WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// The file a path names, following symbolic links (the path itself when it names none yet).
std::string ResolvedTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

void WriteInPlace(const std::string& path, const void* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        Fail(path, errno);
    }
    int error = WriteAll(fd, data, size);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        Fail(path, error);
    }
}

}  // namespace

void LoadWholeFile(const std::string& path, MemoryStream& stream) {
    errno = 0;
    if (!stream.LoadFromFile(path)) {
        FailReading(path, errno);
    }
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    const std::string target = ResolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        WriteInPlace(path, data, size);
        return;
    }
    // A file the user may not write stays as it is, although the folder would allow replacing it.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        Fail(path, errno);
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            Fail(path, errno);
        }
    }
    if (fd < 0) {
        Fail(path, EEXIST);
    }
    int error = 0;
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = WriteAll(fd, data, size);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail(path, error);
    }
}
