#include "editor/device/device_attempt.h"

#include "editor/device/device_session.h"
#include "terminal/smart_pad.h"

TFraming ConnectBinaryThenAscii(TDeviceSession& session, const std::string& failureMessage) {
    for (TFraming mode : {TFraming::Binary, TFraming::Ascii}) {
        session.Connect(mode);
        if (session.Pad().GetStatus()) {
            return mode;
        }
        session.Close();
    }
    session.Fail(failureMessage);
}
