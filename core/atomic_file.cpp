#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Writes every byte; the errno of the failure otherwise.
int WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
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

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the target, none of the same name overwritten; -1 with errno on failure.
int CreateTemporary(const std::string& target, std::string* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    TAtomicFileWriter writer;
    if (const int error = writer.Open(path); error != 0) {
        return error;
    }
    writer.Write(data, size);
    return writer.Commit();
}

TAtomicFileWriter::~TAtomicFileWriter() {
    Discard();
}

void TAtomicFileWriter::Discard() {
    buffer_.reset();
    used_ = 0;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

int TAtomicFileWriter::Open(const std::string& path) {
    Discard();
    error_ = 0;
    inPlace_ = false;
    if (path.empty()) {
        return error_ = ENOENT;
    }
    target_ = ResolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        inPlace_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            return error_ = errno;
        }
        buffer_ = std::make_unique<char[]>(kBufferSize);
        return 0;
    }
    // A file the user may not write stays as it is, although the folder would allow replacing it.
    if (exists && ::access(target_.c_str(), W_OK) != 0) {
        return error_ = errno;
    }
    fd_ = CreateTemporary(target_, &temporary_);
    if (fd_ < 0) {
        error_ = errno;
        temporary_.clear();
        return error_;
    }
    if (exists) {
        // The owner is kept where the user may keep it; the permissions always (after the owner,
        // as a change of owner clears the set-id bits).
        if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            errno = 0;
        }
        if (::fchmod(fd_, existing.st_mode & 07777) != 0) {
            error_ = errno;
            Discard();
            return error_;
        }
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
    return 0;
}

void TAtomicFileWriter::Flush() {
    if (error_ == 0 && used_ > 0) {
        error_ = WriteAll(fd_, buffer_.get(), used_);
    }
    used_ = 0;
    if (error_ != 0) {
        buffer_.reset();  // later writes come to WriteThrough, which drops them
    }
}

void TAtomicFileWriter::WriteThrough(const void* data, size_t size) {
    if (fd_ < 0 && error_ == 0) {
        error_ = EBADF;
    }
    if (error_ != 0) {
        return;
    }
    Flush();
    if (error_ != 0) {
        return;
    }
    if (size >= kBufferSize) {
        error_ = WriteAll(fd_, data, size);
        if (error_ != 0) {
            buffer_.reset();
        }
        return;
    }
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
}

int TAtomicFileWriter::Commit() {
    if (fd_ < 0) {
        return error_ != 0 ? error_ : EBADF;
    }
    Flush();
    if (error_ == 0 && !inPlace_ && ::fsync(fd_) != 0) {
        error_ = errno;
    }
    if (::close(fd_) != 0 && error_ == 0) {
        error_ = errno;
    }
    fd_ = -1;
    buffer_.reset();
    if (inPlace_) {
        return error_;
    }
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
    }
    if (error_ != 0) {
        Discard();
        return error_;
    }
    temporary_.clear();
    // Make the rename itself durable; the new content is in place whatever this answers.
    int directory = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return 0;
}
