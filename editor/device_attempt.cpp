#include "editor/device_attempt.h"

#include "editor/device_session.h"
#include "terminal/smart_pad.h"

uint8_t ConnectBinaryThenAscii(TDeviceSession& session, const std::string& failureMessage) {
    for (uint8_t mode : {TDeviceSession::kBinary, TDeviceSession::kAscii}) {
        session.Connect(mode);
        if (session.Pad().GetStatus()) {
            return mode;
        }
        session.Close();
    }
    session.Fail(failureMessage);
}
