/*
 * Keeps one process-wide maker of serial network interfaces, null until registered, and refuses
 * the unsupported device-layer call, recording that for LastResult.
 */
#include "agent/platform/posix_device_layer.h"

namespace {
TSerialNetworkInterfaceMaker serialNetworkInterfaceMaker = nullptr;
}

void SetSerialNetworkInterfaceMaker(TSerialNetworkInterfaceMaker maker) {
    serialNetworkInterfaceMaker = maker;
}

TSerialNetworkInterfaceMaker SerialNetworkInterfaceMaker() {
    return serialNetworkInterfaceMaker;
}

TResult TPosixDeviceLayer::Reserved0(uint32_t, int32_t& value) {
    value = 0;
    lastResult_ = TResult(kResultNotSupported);
    return lastResult_;
}
