/*
 * Appends formatted records to a log file that is opened anew for each one. LogRecord first has
 * CutLogFile shrink a full file, then reads the clock, opens the file and passes the whole record
 * to one Write. If the clock or the open fails, the record is dropped.
 */
#include "agent/platform/logger_to_file.h"

#include <fcntl.h>

#include <memory>

#include "agent/platform/log_record_format.h"
#include "agent/platform/pc_file_system.h"
#include "agent/platform/system.h"

namespace {

constexpr size_t kMaxFileName = 255;
constexpr int32_t kCopyPiece = 1000;
const char kCutScratchName[] = "tmpflnm";

}  // namespace

IFileWritable* OpenLogFileForAppend(IFileSystem& fileSystem, const std::string& name) {
    // OpenWrite takes no permissions, so a TPCFileSystem is opened directly with mode 0600, which
    // applies only when the file is created. O_APPEND sends each write to the end, and O_CLOEXEC
    // keeps the descriptor out of programs started by exec.
    auto* descriptors = dynamic_cast<TPCFileSystem*>(&fileSystem);
    if (descriptors == nullptr) {
        return fileSystem.OpenWrite(name, kOpenAppend);
    }
    const std::string path = descriptors->MakePath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    return new TPCFile(fd, name);
}

TLoggerToFile::TLoggerToFile(const std::string& fileName, IFileSystem* logFileSystem,
                             uint32_t maximumSize)
    : fileName_(fileName.substr(0, kMaxFileName)),
      logFileSystem_(logFileSystem),
      maximumSize_(maximumSize) {}

bool TLoggerToFile::Reserved2(uint32_t) {
    return false;
}

void TLoggerToFile::Log(int32_t type, const uint8_t* data, uint32_t length) {
    TLogEntry entry;
    entry.data = data;
    entry.length = length;
    entry.type = type;
    LogRecord(entry);
}

void TLoggerToFile::LogRecord(const TLogEntry& entry) {
    if (logFileSystem_ == nullptr) {
        return;
    }
    // Cutting comes before the append, so the file may exceed the maximum by up to one record
    // until the next call.
    CutLogFile();
    uint32_t date = 0;
    uint32_t time = 0;
    const TResult clockResult =
        clock_ ? clock_(&date, &time) : GetSystem().GetDateTime(&date, &time);
    if (clockResult.Code() != kResultSuccess) {
        return;
    }
    std::unique_ptr<IFileWritable> file(OpenLogFileForAppend(*logFileSystem_, fileName_));
    if (!file) {
        return;
    }
    const std::string record =
        FormatLogRecord(date, time, entry.type, entry.data, entry.data ? entry.length : 0);
    file->Write(reinterpret_cast<const uint8_t*>(record.data()),
                static_cast<int32_t>(record.size()));
}

void TLoggerToFile::CutLogFile() {
    // A log that cannot be read reports size 0 and is therefore not cut.
    if (logFileSystem_ == nullptr || maximumSize_ == 0 ||
        logFileSystem_->FileSize(fileName_) < maximumSize_) {
        return;
    }
    // Without the rename, "tmpflnm" could be a stale file whose bytes would land in the log.
    if (logFileSystem_->Rename(fileName_, kCutScratchName).Code() != kResultSuccess) {
        return;
    }
    std::unique_ptr<IFileReadable> old(logFileSystem_->OpenRead(kCutScratchName));
    if (!old) {
        return;
    }
    std::unique_ptr<IFileWritable> log(OpenLogFileForAppend(*logFileSystem_, fileName_));
    if (!log) {
        return;
    }
    // An error size of -1 fails the comparison below, so nothing is copied.
    const int64_t size = old->Size();
    const int64_t keep = maximumSize_ / 2;
    // With a maximum of 5000 and a file of 5200 bytes, keep is 2500: the copy starts at 2700 and
    // runs in pieces of 1000, 1000 and 500.
    if (size > keep && old->Seek(static_cast<int32_t>(size - keep)) >= 0) {
        uint8_t piece[kCopyPiece];
        int64_t left = keep;
        while (left > 0) {
            const int32_t want = static_cast<int32_t>(left < kCopyPiece ? left : kCopyPiece);
            const int32_t got = old->Read(piece, want);
            // Stops at a short write too, since going on would leave a gap in the log.
            if (got <= 0 || log->Write(piece, got) != got) {
                break;
            }
            left -= got;
        }
    }
    log.reset();
    old.reset();
    logFileSystem_->Delete(kCutScratchName);
}
