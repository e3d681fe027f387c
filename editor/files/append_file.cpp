#include "editor/files/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int AppendToFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    struct stat before {};
    const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    int error = 0;
    size_t written = 0;
    while (error == 0 && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n == 0) {
            error = EIO;
        }
    }
    // A device or pipe cannot be flushed to disk; a late write error of a file shows here.
    if (error == 0 && written > 0 && regular && fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0 && regular && ftruncate(fd, before.st_size) != 0) {
        // Nothing more can be done: the error in hand is reported.
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}
