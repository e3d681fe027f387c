#include "editor/device_attempt.h"

#include "terminal/app_exception.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"

namespace {

void CloseLink(TSmartPad& pad) {
    if (pad.Connector) {
        pad.Connector->Close();
    }
}

}  // namespace

uint8_t ConnectBinaryThenAscii(TSmartPad& pad, uint8_t port, uint32_t baud,
                               const std::string& failureMessage) {
    for (uint8_t mode = 0; mode < 2; ++mode) {
        // Off before the first exchange: the speed detection inside Connect waits too.
        SuppressMessagePump = 1;
        try {
            pad.Connect(port, baud, mode);
            if (pad.GetStatus()) {
                return mode;
            }
        } catch (...) {
            CloseLink(pad);
            throw;
        }
        CloseLink(pad);
    }
    throw EAppException(failureMessage, pad.DeviceErrorCode());
}
