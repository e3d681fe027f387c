// A virtual X server for tests that run the editor where a display is set: started on a display
// number it picks itself (free on this machine), stopped with the object. The server runs under
// `timeout`, so it never outlives a crashed test by much.
#pragma once

#include <sys/types.h>

#include <string>

class TXvfbServer {
  public:
    TXvfbServer();
    ~TXvfbServer();
    TXvfbServer(const TXvfbServer&) = delete;
    TXvfbServer& operator=(const TXvfbServer&) = delete;

    // ":N", or empty when the server could not be started (Error() says why).
    const std::string& Display() const { return display_; }
    const std::string& Error() const { return error_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};
