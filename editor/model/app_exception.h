#pragma once

#include <stdexcept>
#include <string>

// The editor's plain exception: a message for the user and an optional help context
// (0 = none). The application-wide error display treats a non-zero help context as an
// error code whatever the exception's class.
class EPlainException : public std::runtime_error {
  public:
    explicit EPlainException(const std::string& message, int helpContext = 0)
        : std::runtime_error(message), helpContext_(helpContext) {}

    int HelpContext() const noexcept { return helpContext_; }

  private:
    int helpContext_;
};

// The editor's exception for device errors: the code is stored as the help context.
class EAppException : public EPlainException {
  public:
    EAppException(const std::string& message, int code) : EPlainException(message, code) {}

    int Code() const noexcept { return HelpContext(); }
};
