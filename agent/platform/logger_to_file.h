#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "agent/platform/file_system.h"
#include "agent/platform/logger.h"
#include "agent/platform/result.h"

// Writes time-stamped records of a connection into one log file of a log file system,
// optionally keeping the file below a size limit. Without a file system it writes nothing,
// which is how the agent runs. Log files hold the terminal's traffic, so a file the logger
// creates is readable by its owner only.
class TLoggerToFile : public ILogger {
  public:
    // The local date and time as the system object reports them.
    using TClock = std::function<TResult(uint32_t* date, uint32_t* time)>;

    // fileName is cut to 255 characters; logFileSystem is not owned and may be none;
    // maximumSize 0 means no limit.
    TLoggerToFile(const std::string& fileName, IFileSystem* logFileSystem, uint32_t maximumSize);

    void LogRecord(const TLogEntry& entry) override;
    virtual bool Reserved2(uint32_t argument);

    // When the log file has reached the maximum size, keeps only its last half-maximum bytes.
    void CutLogFile();

    void Log(int32_t type, const uint8_t* data = nullptr, uint32_t length = 0);

    // The system object's clock unless replaced (tests).
    void SetClock(TClock clock) { clock_ = std::move(clock); }

    const std::string& LogFileName() const { return fileName_; }
    IFileSystem* LogFileSystem() const { return logFileSystem_; }
    uint32_t MaximumSize() const { return maximumSize_; }

  private:
    std::string fileName_;
    IFileSystem* logFileSystem_;
    uint32_t maximumSize_;
    TClock clock_;
};

// Opens name for appending, creating it with owner-only permissions when the file system
// lies on descriptors; none on failure. The caller deletes the file.
IFileWritable* OpenLogFileForAppend(IFileSystem& fileSystem, const std::string& name);
