#pragma once

#include <stdexcept>

// A failure of the link itself (the port cannot be opened, written or read), with one of the
// connector's port messages. It carries no device error code: whoever shows it shows the
// message alone.
class ETerminalLinkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
