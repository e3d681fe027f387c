#include "agent/platform/pc_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

TResult TPCFileSystem::Reserved2() {
    return TResult::Success();
}

TResult TPCFileSystem::LastResult() {
    return lastResult_;
}

std::string TPCFileSystem::MakePath(const std::string& name) {
    if (basePath_.empty()) {
        return name;
    }
    return basePath_ + "/" + name;
}

int32_t TPCFileSystem::OpenDescriptor(const std::string& name, uint32_t flags) {
    int openFlags = 0;
    if (flags & kOpenTruncate) {
        openFlags = O_RDWR | O_CREAT | O_TRUNC;
    } else if (flags & kOpenAppend) {
        openFlags = O_RDWR | O_CREAT | O_APPEND;
    } else if (flags & kOpenCreate) {
        openFlags = O_RDWR | O_CREAT;
    } else if (flags & kOpenWrite) {
        openFlags = O_RDWR;
    } else {
        // A FIFO without a writer would block a read-only open for ever.
        openFlags = O_RDONLY | O_NONBLOCK;
    }
    return open(MakePath(name).c_str(), openFlags | O_CLOEXEC, static_cast<mode_t>(newFileMode_));
}

TPCFile* TPCFileSystem::OpenFile(const std::string& name, uint32_t flags) {
    const int32_t descriptor = OpenDescriptor(name, flags);
    if (descriptor < 0) {
        lastResult_ = ResultWithErrno(kResultFileOpenFailed);
        return nullptr;
    }
    return new TPCFile(descriptor, name);
}

// Only regular files are read: a FIFO or a device could stall the reader, a directory has
// no content.
IFileReadable* TPCFileSystem::OpenRead(const std::string& name) {
    TPCFile* file = OpenFile(name, kOpenRead);
    if (file == nullptr) {
        return nullptr;
    }
    struct stat info {};
    if (fstat(file->Descriptor(), &info) != 0) {
        lastResult_ = ResultWithErrno(kResultFileOpenFailed);
        delete file;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        lastResult_ = ErrorWithCause(kResultFileOpenFailed, S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
        delete file;
        return nullptr;
    }
    return file;
}

bool OpenFailedForAbsence(const TResult& result) {
    const TResult cause = result.Cause();
    switch (cause.Code()) {
        case ENOENT:   // no such file, or a dangling link
        case ENOTDIR:  // a part of the path is no directory
        case ELOOP:    // a loop of links
        case EISDIR:   // a directory
        case ENODEV:   // a FIFO, device or socket (OpenRead's own refusal)
        case ENXIO:    // a socket, or a device without its driver
            return true;
        default:
            return false;
    }
}

IFileWritable* TPCFileSystem::OpenWrite(const std::string& name, uint32_t flags) {
    return OpenFile(name, flags | kOpenWrite);
}

TResult TPCFileSystem::Delete(const std::string& name) {
    // A file that is already absent counts as deleted, so ENOENT gives success.
    if (unlink(MakePath(name).c_str()) != 0 && errno != ENOENT) {
        lastResult_ = ResultWithErrno(kResultFileDeleteFailed);
    } else {
        lastResult_ = TResult::Success();
    }
    return lastResult_;
}

// rename(2) replaces the target atomically, so a missing source leaves the target intact.
TResult TPCFileSystem::Rename(const std::string& from, const std::string& to) {
    // Equal names succeed without touching the disk, even if no such file exists.
    if (from == to) {
        lastResult_ = TResult::Success();
    } else if (std::rename(MakePath(from).c_str(), MakePath(to).c_str()) != 0) {
        lastResult_ = ResultWithErrno(kResultFileRenameFailed);
    } else {
        lastResult_ = TResult::Success();
    }
    return lastResult_;
}
