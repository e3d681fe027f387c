// The link of the key and serial-number dialogs: a terminal speaks the binary framing, a PIN pad
// the ASCII framing, and the dialogs serve both, so they try the binary framing first.
#pragma once

#include <cstdint>
#include <string>

class TSmartPad;

// Connects at the port and speed in binary mode and checks the device's presence; when that
// check fails, closes the link and does the same in ASCII mode. The message pump stays off from
// the start (SuppressMessagePump = 1), so no window input is dispatched while the device is
// awaited. Returns the mode that answered (0 binary, 1 ASCII) with the link left open for the
// caller's commands; the caller closes it. When neither answers, the link is closed and
// EAppException (failureMessage, the ASCII attempt's device error code) is thrown; a port failure
// closes the link and passes on unchanged.
uint8_t ConnectBinaryThenAscii(TSmartPad& pad, uint8_t port, uint32_t baud,
                               const std::string& failureMessage);
