// The silent abort: ends a command that the user cancelled. The application-wide error display
// shows nothing for it.
#pragma once

#include <exception>

class EAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() {
    throw EAbort();
}
