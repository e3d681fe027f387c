#pragma once

#include <termios.h>

#include <cstdint>

#include "agent/platform/keyboard.h"

// Console key presses on standard input. On a terminal, input is switched to non-canonical
// mode without echo while the keyboard lives; no terminal or end of input means no key.
class TPosixKeyboard : public TKeyboard {
  public:
    explicit TPosixKeyboard(int descriptor = 0);
    TPosixKeyboard(const TPosixKeyboard&) = delete;
    TPosixKeyboard& operator=(const TPosixKeyboard&) = delete;
    ~TPosixKeyboard() override;

    TResult Open() override { return TResult::Success(); }
    void Close() override {}

  protected:
    uint8_t ReadKey() override;

  private:
    void EnterKeyMode();
    void RestoreMode();

    int descriptor_;
    bool modeChanged_ = false;
    bool endOfInput_ = false;
    termios savedMode_{};
};
