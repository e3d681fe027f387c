/*
 * Creates the device layer on first request and keeps it until DeleteDeviceLayer, which clears the
 * pointer so that a second call deletes nothing.
 */
#include "agent/platform/system.h"

TSystem::~TSystem() {
    DeleteFileSystem(logFileSystem_);
    logFileSystem_ = nullptr;
    DeleteDeviceLayer();
}

void TSystem::DeleteDeviceLayer() {
    delete deviceLayer_;
    deviceLayer_ = nullptr;
}

IDeviceLayer* TSystem::DeviceLayer() {
    if (!deviceLayer_) {
        CreateDeviceLayer();
    }
    return deviceLayer_;
}

TResult TSystem::DeleteFileSystem(IFileSystem* fileSystem) {
    delete fileSystem;
    return TResult::Success();
}
