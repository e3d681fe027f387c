#include "agent/platform/program_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "agent/platform/posix_file_system.h"

namespace {

// Closes a descriptor when it goes.
class TDescriptor {
  public:
    explicit TDescriptor(int descriptor) : descriptor_(descriptor) {}
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    ~TDescriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    int Get() const { return descriptor_; }
    // Closes now; false when the close failed (errno set).
    bool Close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return close(descriptor) == 0;
    }

  private:
    int descriptor_;
};

// The update as it will be installed: a regular file of the effective user or root that no one
// else may write.
TResult CheckUpdate(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        return ResultWithErrno(kResultFileOpenFailed);
    }
    if (!S_ISREG(info.st_mode)) {
        return ErrorWithCause(kResultFileOpenFailed, ENODEV);
    }
    const bool owned = info.st_uid == geteuid() || info.st_uid == 0;
    if (!owned || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return ErrorWithCause(kResultFileOpenFailed, EACCES);
    }
    return TResult::Success();
}

bool WriteAll(int descriptor, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t n = write(descriptor, data, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what is left to read of `source` into a new file at `path` (never an existing one, nor
// through a link) with the permission bits `mode`, whatever the umask.
TResult CopyInto(int source, const std::string& path, mode_t mode) {
    TDescriptor target(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (target.Get() < 0 || fchmod(target.Get(), mode) != 0) {
        return ResultWithErrno(kResultFileOpenFailed);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || (n > 0 && !WriteAll(target.Get(), buffer, static_cast<size_t>(n)))) {
            return ResultWithErrno(kResultFileOpenFailed);
        }
        if (n == 0) {
            break;
        }
    }
    if (fsync(target.Get()) != 0 || !target.Close()) {
        return ResultWithErrno(kResultFileOpenFailed);
    }
    return TResult::Success();
}

}  // namespace

TResult InstallProgramUpdate(const std::string& directory, const std::string& name) {
    TPosixFileSystem files = TPosixFileSystem::RootedAt(directory);
    const std::string update = name + ".new";
    const std::string previous = name + ".old";
    if (files.FileSize(update) == 0) {
        return TResult::Success();
    }
    // A descriptor keeps the update that was checked, whatever happens to its name meanwhile.
    TDescriptor source(
        open(files.MakePath(update).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.Get() < 0) {
        return ResultWithErrno(kResultFileOpenFailed);
    }
    TResult result = CheckUpdate(source.Get());
    if (!result.Ok()) {
        return result;
    }
    struct stat program {};
    if (stat(files.MakePath(name).c_str(), &program) != 0) {
        return ResultWithErrno(kResultFileRenameFailed);
    }
    result = files.Delete(previous);
    if (!result.Ok()) {
        return result;
    }
    result = files.Rename(name, previous);
    if (!result.Ok()) {
        return result;
    }
    result = CopyInto(source.Get(), files.MakePath(name), program.st_mode & 0777);
    if (!result.Ok()) {
        // The service must still find its program at the next start.
        unlink(files.MakePath(name).c_str());
        files.Rename(previous, name);
    }
    return result;
}
