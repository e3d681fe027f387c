#pragma once

#include <cstdint>

#include "agent/platform/device_layer.h"
#include "agent/platform/file_system.h"

class TPosixDeviceLayer : public TDeviceLayer {
  public:
    // Sets value to 0; not supported.
    TResult Reserved0(uint32_t argument, int32_t& value) override;
    TResult LastResult() override { return lastResult_; }

  private:
    TResult lastResult_ = TResult::Success();
};

// Makes the serial network interface for a COM port number. The serial network lives above
// the platform layer, so the program registers its maker before it asks for the device.
using TSerialNetworkInterfaceMaker = IDevice* (*)(uint16_t comPort);
void SetSerialNetworkInterfaceMaker(TSerialNetworkInterfaceMaker maker);
TSerialNetworkInterfaceMaker SerialNetworkInterfaceMaker();

// The device layer of the system object.
class TPosixDeviceDebugLayer : public TPosixDeviceLayer {
  public:
    // logFileSystem is not owned; none keeps every connection logger inactive.
    explicit TPosixDeviceDebugLayer(IFileSystem* logFileSystem) : logFileSystem_(logFileSystem) {}

    IDevice* CreateDevice(uint32_t type, int32_t parameter) override;

  private:
    IFileSystem* logFileSystem_;
};
