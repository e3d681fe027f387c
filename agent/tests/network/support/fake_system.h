#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "agent/platform/device_layer.h"
#include "agent/platform/system.h"

class FakeSystem;

// A timer on the fake system's virtual clock.
class VirtualTimer : public TPCTimer {
  public:
    VirtualTimer(FakeSystem& system, uint32_t milliseconds);

  protected:
    uint32_t Now() override;

  private:
    FakeSystem& system_;
};

// Device layer whose factory is a table of makers set by the test.
class FakeDeviceLayer : public TDeviceLayer {
  public:
    using Maker = std::function<IDevice*(int32_t parameter)>;

    void SetMaker(uint32_t type, Maker maker) { makers_[type] = std::move(maker); }

    TResult Reserved0(uint32_t, int32_t& value) override {
        value = 0;
        return TResult(kResultNotSupported);
    }
    IDevice* CreateDevice(uint32_t type, int32_t parameter) override;
    TResult LastResult() override { return TResult::Success(); }

  private:
    std::map<uint32_t, Maker> makers_;
};

// A system object with a virtual millisecond clock: Sleep and Yield advance it and run the
// hooks that fall due, so hours of the agent's loops run in an instant.
class FakeSystem : public ISystem {
  public:
    FakeSystem() : layer_(std::make_unique<FakeDeviceLayer>()) {}

    uint32_t now = 100000;
    uint64_t sleptMs = 0;
    int sleepCalls = 0;
    int timersMade = 0;

    FakeDeviceLayer& Layer() { return *layer_; }
    // Runs action once the virtual clock reaches at.
    void At(uint32_t at, std::function<void()> action) { hooks_.emplace(at, std::move(action)); }
    // Called at every Sleep and Yield, after the clock moved.
    std::function<void(uint32_t sleptFor)> onSleep;
    void Advance(uint32_t ms);

    void Reserved0() override {}
    void Exit() override {}
    TResult Reserved3() override { return TResult::Success(); }
    TResult SelfUpdate() override { return TResult(kResultNotSupported); }
    IDeviceLayer* DeviceLayer() override { return layer_.get(); }
    TResult SetDateTime(uint32_t, uint32_t) override { return TResult(kResultNotSupported); }
    TResult GetDateTime(uint32_t* date, uint32_t* time) override;
    ITimer* NewTimer(uint32_t milliseconds) override;
    void Sleep(uint32_t milliseconds) override;
    TResult RandomBytes(uint8_t*) override { return TResult(kResultNotSupported); }
    void Yield() override { Sleep(1); }
    TResult CreateFileSystem(const std::string&, IFileSystem*& fs) override {
        fs = nullptr;
        return TResult(kResultNotSupported);
    }
    TResult DeleteFileSystem(IFileSystem*) override { return TResult::Success(); }
    IFileSystem* FileSystem() override { return nullptr; }
    void ModelName(std::string& out, uint32_t) override { out = "FAKE"; }
    void SystemName(std::string& out, int32_t) override { out = "fake system"; }
    void ScreenSize(uint16_t* w, uint16_t* h, uint8_t* t) override;
    ILoggerToConsole* ConsoleLogger() override { return nullptr; }
    TResult Reserved20() override { return TResult(kResultNotSupported); }
    TResult SerialNumber(std::string& out, uint32_t) override {
        out = "000000000000";
        return TResult::Success();
    }

  private:
    std::unique_ptr<FakeDeviceLayer> layer_;
    std::multimap<uint32_t, std::function<void()>> hooks_;
};
