#include "editor/device/device_session.h"

#include <utility>

#include "editor/model/app_exception.h"
#include "editor/device/device_port.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"

TDeviceSession::TDeviceSession(IDeviceWindow& window, TDeviceSessionOptions options)
    : TDeviceSession(window, std::move(options), SmartPad) {}

TDeviceSession::TDeviceSession(IDeviceWindow& window, TDeviceSessionOptions options,
                               TSmartPad& pad)
    : window_(window), options_(std::move(options)), pad_(pad), savedPump_(SuppressMessagePump) {
    try {
        if (!options_.progress.empty()) {
            window_.ShowProgress(options_.progress);
        }
        if (options_.waitCursor) {
            window_.SetWaitCursor(true);
        }
        if (options_.busy) {
            window_.SetBusy(1);
        }
    } catch (...) {
        End();
        throw;
    }
}

TDeviceSession::~TDeviceSession() {
    End();
}

bool TDeviceSession::Connect(TFraming mode) {
    SuppressMessagePump = options_.suppressPump;
    return pad_.Connect(static_cast<uint8_t>(ComPortNumber & 0xFF),
                        static_cast<uint32_t>(GetBaudRate()), mode);
}

void TDeviceSession::Close() {
    if (pad_.Connector) {
        pad_.Connector->Close();
    }
}

void TDeviceSession::Fail(const std::string& message) const {
    throw EAppException(message, pad_.DeviceErrorCode());
}

void TDeviceSession::End() noexcept {
    if (ended_) {
        return;
    }
    ended_ = true;
    // Each step runs even when one before it failed: none may leave the window locked.
    auto step = [](auto&& action) {
        try {
            action();
        } catch (...) {
        }
    };
    if (options_.busy) {
        step([this] { window_.SetBusy(0); });
    }
    if (options_.waitCursor) {
        step([this] { window_.SetWaitCursor(false); });
    }
    step([this] { Close(); });
    if (!options_.progress.empty()) {
        step([this] { window_.HideProgress(); });
    }
    SuppressMessagePump = savedPump_;
}
