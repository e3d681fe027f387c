/*
 * Creates devices on demand and caches them by key; the destructor deletes what the map holds.
 */
#include "agent/platform/device_layer.h"

IDevice* TDeviceLayer::GetDevice(uint32_t type, int32_t parameter) {
    // Outside 0 to 65535 two (type, parameter) pairs would share one key.
    if (parameter < 0 || parameter > 0xFFFF) {
        return nullptr;
    }
    // Type 12 with parameter 1 gives 0x000C0001.
    const uint32_t key = DeviceKey(type, parameter);
    const auto found = devices_.find(key);
    if (found != devices_.end()) {
        return found->second;
    }
    IDevice* device = CreateDevice(type, parameter);
    // A failed creation is not stored, so the next call tries again.
    if (device) {
        devices_.emplace(key, device);
    }
    return device;
}

TDeviceLayer::~TDeviceLayer() {
    for (auto& [key, device] : devices_) {
        delete device;
    }
}
