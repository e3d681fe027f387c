// One device command's hold on the terminal link, reaching the window only through its device
// part (IDeviceWindow: progress, wait cursor, busy state). Every command that talks to a
// terminal or PIN pad (loading and reading parameter sets, the event log, serial numbers, keys)
// goes through one session, so that however it ends (success, a device error, a port exception, the
// window asked to close meanwhile) the window is left as it was: busy off, the connector closed,
// the progress hidden, the cursor back and the message-pump switch as it stood before.
//
// Use: build the session on the stack where the command starts, connect through it, run the
// commands on its protocol object, and let the scope end it (return or exception alike):
//
//   TDeviceSession session(window, {.progress = "Подключение...", .busy = true});
//   session.Connect(TFraming::Binary);  // SuppressMessagePump is set before connecting
//   TSmartPad& pad = session.Pad();
//   if (!pad.GetStatus()) session.Fail("Устройство не подключено!");
//   window.ShowProgress("Загрузка...");
//   ... pad commands ...
//   // leaving the scope ends the session
//
// A dialog that must not dispatch window messages while the device is awaited passes
// .suppressPump = 1 and usually .waitCursor = true and no progress or busy state. A dialog that
// tries the binary framing and then the ASCII one calls Close() between the attempts and
// Connect() again.
// A dialog that keeps the link open while it is shown (the event log viewer) keeps its session
// as a member and calls End() when it closes.
#pragma once

#include <cstdint>
#include <string>

#include "editor/device/device_window.h"
#include "terminal/framing.h"
class TSmartPad;

struct TDeviceSessionOptions {
    std::string progress;      // shown when the session starts, hidden at its end; "" for none
    bool busy = false;         // the main window is busy from start to end (every action locked)
    bool waitCursor = false;   // the hourglass from start to end
    uint8_t suppressPump = 0;  // SuppressMessagePump while connected: 1 dispatches no messages
};

class TDeviceSession {
  public:
    // Starts the session on the process-wide SmartPad: progress, wait cursor, busy state.
    TDeviceSession(IDeviceWindow& window, TDeviceSessionOptions options);
    // Talks through another protocol object (tests).
    TDeviceSession(IDeviceWindow& window, TDeviceSessionOptions options, TSmartPad& pad);
    ~TDeviceSession();
    TDeviceSession(const TDeviceSession&) = delete;
    TDeviceSession& operator=(const TDeviceSession&) = delete;

    // Sets the session's message-pump state, then opens the port: the low byte of ComPortNumber
    // at GetBaudRate() with the framing given, finding the device's speed. True when the device
    // answered; port failures are the connector's exceptions.
    bool Connect(TFraming mode);
    // Closes the connector now (between a binary and an ASCII attempt); the session goes on.
    void Close();
    // Throws the device error: EAppException with the message and SmartPad's device error code
    // (its extended code when the result code is 14, else the result code).
    [[noreturn]] void Fail(const std::string& message) const;
    // The protocol object the session talks through.
    TSmartPad& Pad() const { return pad_; }
    // Ends the session before its scope does; later calls do nothing.
    void End() noexcept;

  private:
    IDeviceWindow& window_;
    TDeviceSessionOptions options_;
    TSmartPad& pad_;
    uint8_t savedPump_;
    bool ended_ = false;
};
