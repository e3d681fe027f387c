/*
 * Turns a device type number into a new device object, or null when the type is unknown or the
 * parameter is out of range.
 */
#include <unistd.h>

#include "agent/platform/posix_device_layer.h"
#include "agent/platform/posix_ethernet_interface.h"
#include "agent/platform/posix_keyboard.h"
#include "agent/platform/posix_power_status.h"
#include "agent/platform/posix_rs232_interface.h"

IDevice* TPosixDeviceDebugLayer::CreateDevice(uint32_t type, int32_t parameter) {
    // The range applies to every type, and it lets the serial network case narrow the parameter to
    // 16 bits without loss.
    if (parameter < 0 || parameter > 0xFFFF) {
        return nullptr;
    }
    switch (type) {
        case kDeviceKeyboard:
            return new TPosixKeyboard(STDIN_FILENO);
        case kDevicePowerStatus:
            return new TPosixPowerStatus;
        case kDeviceEthernet:
        case 10:
        case 11:
        case 13:
            return new TPosixEthernetInterface(logFileSystem_);
        case kDeviceRS232:
            return new TPosixRS232Interface(logFileSystem_);
        case kDeviceSerialNetwork:
        case 16: {
            const TSerialNetworkInterfaceMaker maker = SerialNetworkInterfaceMaker();
            // Until a maker is registered, these types yield null.
            return maker ? maker(static_cast<uint16_t>(parameter)) : nullptr;
        }
        default:
            return nullptr;
    }
}
