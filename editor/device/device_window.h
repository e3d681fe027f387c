// What a device command needs of the window while it holds the terminal link: the progress
// label, the wait cursor and the busy state. The main window's form provides it; a command run
// without a window (tests) passes TNoDeviceWindow.
#pragma once

#include <cstdint>
#include <string>

class IDeviceWindow {
  public:
    virtual void ShowProgress(const std::string& text) = 0;
    virtual void HideProgress() = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // 1 locks every action of the window but Exit and the tag display, 0 releases them.
    virtual void SetBusy(uint8_t on) = 0;

  protected:
    ~IDeviceWindow() = default;  // never owned through the interface
};

// Shows nothing.
class TNoDeviceWindow final : public IDeviceWindow {
  public:
    void ShowProgress(const std::string&) override {}
    void HideProgress() override {}
    void SetWaitCursor(bool) override {}
    void SetBusy(uint8_t) override {}
};
