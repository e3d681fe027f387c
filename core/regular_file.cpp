/*
 * Opens a file, checks what the descriptor really refers to, and then either keeps it for reading
 * or records a TFileError and closes it. Read and ReleaseToStream work only while the object holds
 * the descriptor.
 */
#include "core/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/system_error_text.h"

bool TFileError::Missing() const {
    return kind == TKind::System && (error == ENOENT || error == ENOTDIR);
}

std::string FileErrorText(const TFileError& error) {
    switch (error.kind) {
        case TFileError::TKind::None:
            return "";
        case TFileError::TKind::System:
            return SystemErrorText(error.error);
        case TFileError::TKind::NotRegular:
            return "это не обычный файл";
        case TFileError::TKind::TooLarge:
            // Whole mebibytes are shown as such: 512 * kMiB reads as 512 МиБ, while 1000 stays in
            // bytes.
            if (error.limit % kMiB == 0) {
                return "файл больше допустимых " + std::to_string(error.limit / kMiB) + " МиБ";
            }
            return "файл больше допустимых " + std::to_string(error.limit) + " байт";
    }
    return "";
}

TRegularFile::TRegularFile(const std::string& path, uint64_t limit, int flags) : limit_(limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    // The status comes from the open descriptor, not the path, so the file checked is the file
    // read.
    if (fd < 0 || ::fstat(fd, &status_) != 0) {
        error_ = TFileError{TFileError::TKind::System, errno, 0};
    } else if (S_ISDIR(status_.st_mode)) {
        // A directory can be opened read-only, so its error is set by hand.
        error_ = TFileError{TFileError::TKind::System, EISDIR, 0};
    } else if (!S_ISREG(status_.st_mode)) {
        error_ = TFileError{TFileError::TKind::NotRegular, 0, 0};
    } else if (static_cast<uint64_t>(status_.st_size) > limit) {
        error_ = TFileError{TFileError::TKind::TooLarge, 0, limit};
    } else {
        fd_ = fd;
        size_ = static_cast<uint64_t>(status_.st_size);
        return;
    }
    // Reached only on failure; errno was saved before this close could change it.
    if (fd >= 0) {
        ::close(fd);
    }
}

TRegularFile::~TRegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ssize_t TRegularFile::Read(void* data, size_t size) {
    if (fd_ < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, data, size);
        if (n >= 0) {
            // ReadAll compares this running total with the limit.
            read_ += static_cast<uint64_t>(n);
            return n;
        }
        if (errno != EINTR) {
            error_ = TFileError{TFileError::TKind::System, errno, 0};
            return -1;
        }
    }
}

std::FILE* TRegularFile::ReleaseToStream() {
    if (fd_ < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd_, "rb");
    if (stream == nullptr) {
        error_ = TFileError{TFileError::TKind::System, errno, 0};
        return nullptr;  // the descriptor stays with the object, which closes it
    }
    // The stream now owns the descriptor; without this the destructor would close it a second
    // time.
    fd_ = -1;
    return stream;
}
