/*
 * Locates the running executable and roots the file system in its directory or in a named one
 * below it. Free space and file size are answered here too, with 0 on failure.
 */
#include "agent/platform/posix_file_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

std::string ExecutablePath() {
    std::vector<char> path(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) {
            return std::string();
        }
        // readlink cuts a long path without an error, so a result that fills the buffer may be
        // incomplete. The buffer doubles from 256 to 512 and so on until room is left over.
        if (static_cast<size_t>(n) < path.size()) {
            return std::string(path.data(), static_cast<size_t>(n));
        }
        path.resize(path.size() * 2);
    }
}

std::string ExecutableDirectory() {
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    // For "/opt/agent/run" this gives "/opt/agent"; for "/run" the root is kept as "/", since
    // empty means unknown.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

TPosixFileSystem::TPosixFileSystem(const std::string& name) {
    std::string base = ExecutableDirectory();
    if (!name.empty()) {
        base = base.empty() ? name : base + "/" + name;
    }
    SetBasePath(std::move(base));
}

TPosixFileSystem::TPosixFileSystem(TRootTag, std::string directory)
    : TPCFileSystem(std::move(directory)) {}

TPosixFileSystem TPosixFileSystem::RootedAt(std::string directory) {
    return TPosixFileSystem(TRootTag{}, std::move(directory));
}

uint32_t TPosixFileSystem::FreeSpaceKB() {
    struct statvfs info {};
    if (statvfs(".", &info) != 0) {
        return 0;
    }
    // Widening both factors first avoids 32-bit overflow: 2000000 blocks of 4096 bytes give
    // 8000000 KB.
    const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) *
                                     static_cast<unsigned long long>(info.f_frsize);
    return static_cast<uint32_t>(bytes / 1024);
}

uint32_t TPosixFileSystem::FileSize(const std::string& name) {
    struct stat info {};
    if (stat(MakePath(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return static_cast<uint32_t>(info.st_size);
}
