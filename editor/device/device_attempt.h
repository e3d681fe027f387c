// The link of the key and serial-number dialogs: a terminal speaks the binary framing, a PIN pad
// the ASCII framing, and the dialogs serve both, so they try the binary framing first.
#pragma once

#include <string>

#include "terminal/framing.h"

class TDeviceSession;

// Connects through the session in binary mode and checks the device's presence; when that check
// fails, closes the link and does the same in ASCII mode. Returns the framing that answered,
// with the link open for the caller's commands; the session closes it when it ends. When
// neither answers, the link is closed and EAppException (failureMessage, the ASCII attempt's
// device error code) is thrown; a port failure passes on unchanged. Give the session
// .suppressPump = 1, so no window input is dispatched meanwhile.
TFraming ConnectBinaryThenAscii(TDeviceSession& session, const std::string& failureMessage);
