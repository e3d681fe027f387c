#include "agent/platform/posix_keyboard.h"

#include <poll.h>
#include <unistd.h>

TPosixKeyboard::TPosixKeyboard(int descriptor) : descriptor_(descriptor) {
    EnterKeyMode();
}

TPosixKeyboard::~TPosixKeyboard() {
    RestoreMode();
}

void TPosixKeyboard::EnterKeyMode() {
    if (!isatty(descriptor_) || tcgetattr(descriptor_, &savedMode_) != 0) {
        return;
    }
    // A background job may not change the console's mode (the shell would stop it): no keys then.
    const pid_t foreground = tcgetpgrp(descriptor_);
    if (foreground > 0 && foreground != getpgrp()) {
        return;
    }
    termios keyMode = savedMode_;
    // Signals stay on, so that an interrupt still ends a console run.
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 0;
    keyMode.c_cc[VTIME] = 0;
    if (tcsetattr(descriptor_, TCSANOW, &keyMode) == 0) {
        modeChanged_ = true;
    }
}

void TPosixKeyboard::RestoreMode() {
    if (modeChanged_) {
        tcsetattr(descriptor_, TCSANOW, &savedMode_);
        modeChanged_ = false;
    }
}

uint8_t TPosixKeyboard::ReadKey() {
    if (!modeChanged_ || endOfInput_) {
        return 0;
    }
    pollfd input{descriptor_, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) {
        return 0;
    }
    if ((input.revents & POLLIN) == 0) {
        endOfInput_ = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return 0;
    }
    uint8_t key = 0;
    const ssize_t n = read(descriptor_, &key, 1);
    if (n == 0) {
        endOfInput_ = true;
    }
    return n == 1 ? key : 0;
}
