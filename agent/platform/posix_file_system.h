#pragma once

#include <string>

#include "agent/platform/pc_file_system.h"

// The agent's file system, rooted at the executable's directory (or a named directory
// below it).
class TPosixFileSystem : public TPCFileSystem {
  public:
    // Rooted at the executable's directory, plus "/" and name when name is not empty.
    explicit TPosixFileSystem(const std::string& name = std::string());

    // Rooted at the given directory (no trailing separator); for tests and tools.
    static TPosixFileSystem RootedAt(std::string directory);

    uint32_t FreeSpaceKB() override;
    uint32_t FileSize(const std::string& name) override;

  private:
    struct TRootTag {};
    TPosixFileSystem(TRootTag, std::string directory);
};

// The directory of the running executable, without a trailing separator; empty when unknown.
std::string ExecutableDirectory();
// Full path of the running executable; empty when unknown.
std::string ExecutablePath();
