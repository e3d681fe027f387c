#pragma once

#include <string>

#include "agent/platform/file_system.h"

// A file system whose files cannot be opened, with the cause of
// its choice (EACCES, EMFILE, EIO...: causes a test running as root cannot provoke).
class FailingFileSystem : public IFileSystem {
  public:
    explicit FailingFileSystem(int cause) : cause_(cause) {}
    uint32_t FreeSpaceKB() override { return 0; }
    TResult Reserved2() override { return TResult::Success(); }
    uint32_t FileSize(const std::string&) override { return 0; }
    TResult Delete(const std::string&) override { return TResult::Success(); }
    TResult Rename(const std::string&, const std::string&) override { return TResult::Success(); }
    IFileReadable* OpenRead(const std::string&) override { return nullptr; }
    IFileWritable* OpenWrite(const std::string&, uint32_t) override { return nullptr; }
    TResult LastResult() override { return ErrorWithCause(kResultFileOpenFailed, cause_); }

  private:
    int cause_;
};

