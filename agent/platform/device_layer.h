#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "agent/platform/device.h"
#include "agent/platform/result.h"

// Device types of the factory.
constexpr uint32_t kDeviceKeyboard = 5;
constexpr uint32_t kDevicePowerStatus = 7;
constexpr uint32_t kDeviceEthernet = 9;  // 10, 11 and 13 make ethernet interfaces as well
constexpr uint32_t kDeviceRS232 = 12;
constexpr uint32_t kDeviceSerialNetwork = 15;  // 16 as well

// Creates devices by type and parameter and keeps them until it is destroyed.
class IDeviceLayer {
  public:
    virtual TResult Reserved0(uint32_t argument, int32_t& value) = 0;
    // The device for this type and parameter, created on first use and kept; none for a type
    // outside the factory or a parameter outside 0 to 65535.
    virtual IDevice* GetDevice(uint32_t type, int32_t parameter) = 0;
    // The factory behind GetDevice: a new device or none.
    virtual IDevice* CreateDevice(uint32_t type, int32_t parameter) = 0;
    virtual TResult LastResult() = 0;
    // Deletes every device the layer holds.
    virtual ~IDeviceLayer() = default;
};

// GetDevice as the interface the caller needs; none when the device is not one.
template <class T>
T* GetDeviceAs(IDeviceLayer& layer, uint32_t type, int32_t parameter) {
    return dynamic_cast<T*>(layer.GetDevice(type, parameter));
}

class TDeviceLayer : public IDeviceLayer {
  public:
    TDeviceLayer() = default;
    TDeviceLayer(const TDeviceLayer&) = delete;
    TDeviceLayer& operator=(const TDeviceLayer&) = delete;

    IDevice* GetDevice(uint32_t type, int32_t parameter) override;
    // Deletes the devices in ascending key order.
    ~TDeviceLayer() override;

    // The map key of a device; parameters are 0 to 65535.
    static uint32_t DeviceKey(uint32_t type, int32_t parameter) {
        return (type << 16) + static_cast<uint32_t>(parameter);
    }
    size_t DeviceCount() const { return devices_.size(); }

  private:
    std::map<uint32_t, IDevice*> devices_;
};
