#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/result.h"

// Bits of the flags of IFileSystem::OpenWrite; the first of 0x08, 0x10, 0x04, 0x02 that is
// set decides how the file is opened.
constexpr uint32_t kOpenRead = 0x01;
constexpr uint32_t kOpenWrite = 0x02;     // read and write
constexpr uint32_t kOpenCreate = 0x04;    // create when missing
constexpr uint32_t kOpenTruncate = 0x08;  // create and empty
constexpr uint32_t kOpenAppend = 0x10;    // create; every write goes to the end

class IFileReadable {
  public:
    virtual ~IFileReadable() = default;
    // Bytes read, 0 at the end, -1 on error.
    virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
    // Position from the start: the new position or -1.
    virtual int32_t Seek(int32_t position) = 0;
    virtual int32_t Tell() = 0;
    // Size in bytes, -1 on error.
    virtual int32_t Size() = 0;
};

class IFileWritable : public IFileReadable {
  public:
    // Bytes written or -1.
    virtual int32_t Write(const uint8_t* buffer, int32_t count) = 0;
};

// A file system rooted at one directory; names are relative to it.
class IFileSystem {
  public:
    virtual ~IFileSystem() = default;
    // Free space for the caller in kilobytes, truncated to 32 bits.
    virtual uint32_t FreeSpaceKB() = 0;
    virtual TResult Reserved2() = 0;
    // Size of the named file, 0 when it cannot be read.
    virtual uint32_t FileSize(const std::string& name) = 0;
    // A file that does not exist counts as deleted.
    virtual TResult Delete(const std::string& name) = 0;
    // Gives a file a new name, atomically replacing a file of that name.
    virtual TResult Rename(const std::string& from, const std::string& to) = 0;
    // None on failure (LastResult then holds 19001 with errno); the caller deletes the file.
    // Never waits, and opens only regular files: a directory fails with cause EISDIR, any
    // other kind of file (FIFO, device, socket) with ENODEV.
    virtual IFileReadable* OpenRead(const std::string& name) = 0;
    virtual IFileWritable* OpenWrite(const std::string& name, uint32_t flags) = 0;
    // The result of the last Delete, Rename or failed open.
    virtual TResult LastResult() = 0;
};

// Whether a failed OpenRead (its LastResult) means that no regular file of that name is
// there, rather than one that exists and could not be opened (EACCES, EMFILE, EIO...).
bool OpenFailedForAbsence(const TResult& result);
