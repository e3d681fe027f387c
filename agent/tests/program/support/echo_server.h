#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// A TCP server on 127.0.0.1 that echoes every byte back, on a thread of its own.
class EchoServer {
  public:
    EchoServer();
    ~EchoServer();
    uint16_t Port() const { return port_; }

  private:
    void Serve();

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
uint16_t UnusedLoopbackPort();
// A blocking client socket connected to 127.0.0.1:port, -1 on failure.
int ConnectLoopback(uint16_t port);
