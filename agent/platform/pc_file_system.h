#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "agent/platform/file_system.h"

class TPCFile;

// File system over run-time library file descriptors, rooted at a base directory.
class TPCFileSystem : public IFileSystem {
  public:
    TResult Reserved2() override;
    TResult Delete(const std::string& name) override;
    TResult Rename(const std::string& from, const std::string& to) override;
    IFileReadable* OpenRead(const std::string& name) override;
    IFileWritable* OpenWrite(const std::string& name, uint32_t flags) override;
    TResult LastResult() override;

    // A descriptor opened by the open flags, negative on failure (errno set).
    virtual int32_t OpenDescriptor(const std::string& name, uint32_t flags);
    // The name under the base directory; the name itself when the base path is empty.
    virtual std::string MakePath(const std::string& name);

    const std::string& BasePath() const { return basePath_; }
    // Permission bits of files this file system creates (before the umask); 0666 unless set.
    void SetNewFileMode(uint32_t mode) { newFileMode_ = mode; }

  protected:
    TPCFileSystem() = default;
    explicit TPCFileSystem(std::string basePath) : basePath_(std::move(basePath)) {}
    void SetBasePath(std::string basePath) { basePath_ = std::move(basePath); }

  private:
    TPCFile* OpenFile(const std::string& name, uint32_t flags);

    std::string basePath_;
    uint32_t newFileMode_ = 0666;
    TResult lastResult_ = TResult::Success();
};

// An open file; deleting it closes the descriptor.
class TPCFile : public IFileWritable {
  public:
    TPCFile(int descriptor, std::string name);
    TPCFile(const TPCFile&) = delete;
    TPCFile& operator=(const TPCFile&) = delete;
    ~TPCFile() override;

    int32_t Read(uint8_t* buffer, int32_t count) override;
    int32_t Seek(int32_t position) override;
    int32_t Tell() override;
    int32_t Size() override;
    int32_t Write(const uint8_t* buffer, int32_t count) override;

    const std::string& Name() const { return name_; }
    int Descriptor() const { return descriptor_; }

  private:
    int descriptor_;
    std::string name_;
};
