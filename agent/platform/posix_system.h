#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/posix_file_system.h"
#include "agent/platform/system.h"

class TPosixSystem : public TPCSystem {
  public:
    TPosixSystem();
    ~TPosixSystem() override;

    TResult GetDateTime(uint32_t* date, uint32_t* time) override;
    ITimer* NewTimer(uint32_t milliseconds) override;
    void Sleep(uint32_t milliseconds) override;
    void Yield() override;
    TResult CreateFileSystem(const std::string& name, IFileSystem*& fileSystem) override;
    IFileSystem* FileSystem() override { return &fileSystem_; }
    void ModelName(std::string& out, uint32_t unused) override;
    void ScreenSize(uint16_t* width, uint16_t* height, uint8_t* third) override;
    TResult SerialNumber(std::string& out, uint32_t unused) override;
    void CreateDeviceLayer() override;
    int32_t ExePath(std::string& out) override;

    // The volume serial number that SerialNumber reports when softkeys.ini names none.
    virtual uint32_t VolumeSerial();
    // Directory in which softkeys.ini is looked up: the current directory.
    virtual std::string SoftkeysDirectory();

  private:
    TPosixFileSystem fileSystem_;
};
