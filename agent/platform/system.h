#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/console_logger.h"
#include "agent/platform/device_layer.h"
#include "agent/platform/file_system.h"
#include "agent/platform/result.h"
#include "agent/platform/timer.h"

// The system object: hands out the device layer, timers, the file system and the clock.
class ISystem {
  public:
    virtual void Reserved0() = 0;
    virtual ~ISystem() = default;
    // Ends the process with code 0; exit handlers run.
    virtual void Exit() = 0;
    virtual TResult Reserved3() = 0;
    // Installs the update beside the executable (name + ".new", see InstallProgramUpdate);
    // kResultNotSupported when the executable's path has no directory.
    virtual TResult SelfUpdate() = 0;
    // Never none; created on first use.
    virtual IDeviceLayer* DeviceLayer() = 0;
    // Sets the clock to local date year*10000 + month*100 + day and time hour*10000 +
    // minute*100 + second. kResultNotSupported with cause EINVAL for a date or time that does
    // not exist, with errno (EPERM without the right) when the system refuses.
    virtual TResult SetDateTime(uint32_t date, uint32_t time) = 0;
    // Local date as year*10000 + month*100 + day, time as hour*10000 + minute*100 + second;
    // either pointer may be null.
    virtual TResult GetDateTime(uint32_t* date, uint32_t* time) = 0;
    // A new timer started now; the caller deletes it.
    virtual ITimer* NewTimer(uint32_t milliseconds) = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Fills 8 bytes from the kernel's random source; kResultMissingArgument when out is null.
    virtual TResult RandomBytes(uint8_t* out) = 0;
    virtual void Yield() = 0;
    // A file system rooted at a directory of that name beside the executable, created when
    // missing; names with a separator or ".." are refused. Freed with DeleteFileSystem.
    virtual TResult CreateFileSystem(const std::string& name, IFileSystem*& fileSystem) = 0;
    virtual TResult DeleteFileSystem(IFileSystem* fileSystem) = 0;
    // Rooted at the executable's directory; the settings files are read through it.
    virtual IFileSystem* FileSystem() = 0;
    virtual void ModelName(std::string& out, uint32_t unused) = 0;
    // At most size characters of the system's name.
    virtual void SystemName(std::string& out, int32_t size) = 0;
    virtual void ScreenSize(uint16_t* width, uint16_t* height, uint8_t* third) = 0;
    virtual void Reserved18() {}
    virtual ILoggerToConsole* ConsoleLogger() = 0;
    virtual TResult Reserved20() = 0;
    virtual TResult SerialNumber(std::string& out, uint32_t unused) = 0;
};

// The system object of the process, created on first call and destroyed at exit. Only the
// agent's work thread calls it.
ISystem& GetSystem();

class TSystem : public ISystem {
  public:
    TSystem() = default;
    TSystem(const TSystem&) = delete;
    TSystem& operator=(const TSystem&) = delete;
    ~TSystem() override;

    void Reserved0() override {}
    IDeviceLayer* DeviceLayer() override;
    TResult DeleteFileSystem(IFileSystem* fileSystem) override;
    ILoggerToConsole* ConsoleLogger() override { return &consoleLogger_; }
    TResult Reserved20() override { return TResult(kResultNotSupported); }

    virtual void CreateDeviceLayer() = 0;

  protected:
    // Deletes the device layer and its devices. The most derived system calls it from its
    // destructor, so that devices that use the system while they go still find all of it.
    void DeleteDeviceLayer();

    // Set by CreateDeviceLayer; owned.
    IDeviceLayer* deviceLayer_ = nullptr;
    // Owned; nothing sets it, so every connection logger stays inactive.
    IFileSystem* logFileSystem_ = nullptr;

  private:
    TLoggerToConsoleDummy consoleLogger_;
};

class TPCSystem : public TSystem {
  public:
    void Exit() override;
    TResult Reserved3() override { return TResult::Success(); }
    TResult SelfUpdate() override;
    TResult SetDateTime(uint32_t date, uint32_t time) override;
    TResult RandomBytes(uint8_t* out) override;
    void SystemName(std::string& out, int32_t size) override;

    // Full path of the executable; its length as result.
    virtual int32_t ExePath(std::string& out) = 0;
};
