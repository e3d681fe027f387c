/*
 * Implements the system object on POSIX and C library calls: local time, sleeping, timers,
 * directories and the identity values of the terminal. GetSystem hands out one shared instance,
 * whose destructor removes the device layer. ModelName, ScreenSize and SerialNumber each ask
 * ReadSoftkeysValue for an override in SoftkeysDirectory and pass along the default to use without
 * one.
 */
#include "agent/platform/posix_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "agent/platform/posix_device_layer.h"
#include "agent/platform/posix_timer.h"
#include "agent/platform/softkeys_file.h"

namespace {

constexpr size_t kMaxSoftkeysText = 63;  // 64 characters with the terminator

std::string Limited(std::string text) {
    if (text.size() > kMaxSoftkeysText) {
        text.resize(kMaxSoftkeysText);
    }
    return text;
}

}  // namespace

// The instance is built on the first call and destroyed at normal process exit, so the reference
// stays valid until then.
ISystem& GetSystem() {
    static TPosixSystem system;
    return system;
}

TPosixSystem::TPosixSystem() = default;

// The body runs before the members are destroyed, so fileSystem_ still exists while the device
// layer is taken down.
TPosixSystem::~TPosixSystem() {
    DeleteDeviceLayer();
}

TResult TPosixSystem::GetDateTime(uint32_t* date, uint32_t* time) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Either pointer may be null. 14 March 2024 gives (124 + 1900) * 10000 + (2 + 1) * 100 + 14 =
    // 20240314.
    if (date) {
        *date = static_cast<uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 +
                                      local.tm_mday);
    }
    // 09:05:07 gives 90507; a leading zero is not kept.
    if (time) {
        *time = static_cast<uint32_t>(local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec);
    }
    return TResult::Success();
}

ITimer* TPosixSystem::NewTimer(uint32_t milliseconds) {
    return new TPosixTimer(milliseconds);
}

void TPosixSystem::Sleep(uint32_t milliseconds) {
    // tv_nsec must stay below one billion, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the time still to wait back into wait, so a signal resumes the sleep
    // instead of restarting it.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void TPosixSystem::Yield() {
    Sleep(1);
}

TResult TPosixSystem::CreateFileSystem(const std::string& name, IFileSystem*& fileSystem) {
    // Cleared first, so that every failure path leaves the caller with null.
    fileSystem = nullptr;
    // The name is one directory beside the executable, never a path leading elsewhere.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        return ErrorWithCause(kResultFileOpenFailed, EINVAL);
    }
    auto* created = new TPosixFileSystem(name);
    const std::string& directory = created->BasePath();
    struct stat info {};
    // An existing entry of that name is accepted only if it is a directory.
    if (mkdir(directory.c_str(), 0777) != 0 &&
        (errno != EEXIST || stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        // Taken before the delete, which could change errno.
        TResult failure = ResultWithErrno(kResultFileOpenFailed);
        delete created;
        return failure;
    }
    fileSystem = created;
    return TResult::Success();
}

std::string TPosixSystem::SoftkeysDirectory() {
    char directory[4096];
    return getcwd(directory, sizeof directory) ? std::string(directory) : std::string(".");
}

void TPosixSystem::ModelName(std::string& out, uint32_t) {
    out = Limited(ReadSoftkeysValue(SoftkeysDirectory(), "FakeModel", "WIN32"));
}

void TPosixSystem::ScreenSize(uint16_t* width, uint16_t* height, uint8_t* third) {
    const std::string pixelSize = ReadSoftkeysValue(SoftkeysDirectory(), "PixelSize", "1");
    // A missing value counts as "1". Text that atoi cannot read gives 0 and so selects 256 x 128.
    const bool small = std::atoi(pixelSize.c_str()) == 1;
    if (width) {
        *width = small ? 240 : 256;
    }
    if (height) {
        *height = small ? 320 : 128;
    }
    if (third) {
        *third = 0;
    }
}

// Low 32 bits of the file system id of the current directory's volume, or 0 when it cannot be
// read.
uint32_t TPosixSystem::VolumeSerial() {
    struct statvfs info {};
    if (statvfs(".", &info) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(info.f_fsid);
}

TResult TPosixSystem::SerialNumber(std::string& out, uint32_t) {
    char serial[16];
    // A 32-bit number has at most 10 digits, so 12 padded digits and the terminator fit: 1234567
    // becomes "000001234567".
    std::snprintf(serial, sizeof serial, "%012lu", static_cast<unsigned long>(VolumeSerial()));
    out = Limited(ReadSoftkeysValue(SoftkeysDirectory(), "FakeSerial", serial));
    return TResult::Success();
}

void TPosixSystem::CreateDeviceLayer() {
    deviceLayer_ = new TPosixDeviceDebugLayer(logFileSystem_);
}

int32_t TPosixSystem::ExePath(std::string& out) {
    out = ExecutablePath();
    return static_cast<int32_t>(out.size());
}
