/*
 * Gives tests a TCP echo service on the loopback address, plus helpers for a port with no listener
 * and for a client connection. One thread serves the clients from a single poll list, with the
 * listener at index 0 and the clients after it. The constructor starts the thread once the port is
 * known; the destructor sets stop_ and joins the thread before closing the listener it polls.
 */
#include "agent/tests/program/support/echo_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

EchoServer::EchoServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which BoundPort then reads back.
    sockaddr_in address = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    port_ = BoundPort(listener_);
    thread_ = std::thread([this] { Serve(); });
}

EchoServer::~EchoServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
}

void EchoServer::Serve() {
    std::vector<pollfd> fds = {{listener_, POLLIN, 0}};
    std::vector<char> buffer(65536);
    while (!stop_) {
        // The 50 ms limit bounds how long an idle thread takes to notice stop_.
        if (poll(fds.data(), fds.size(), 50) <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // Its revents is 0, so the loop below passes over the new client until the next
                // poll.
                fds.push_back({client, POLLIN, 0});
            }
        }
        for (size_t i = 1; i < fds.size();) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(fds[i].fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    close(fds[i].fd);
                    // The next client moves to index i, so i is not advanced.
                    fds.erase(fds.begin() + static_cast<long>(i));
                    continue;
                }
                ssize_t sent = 0;
                // send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
                // error here instead of a SIGPIPE, which would by default end the test process.
                while (sent < n) {
                    const ssize_t m = send(fds[i].fd, buffer.data() + sent,
                                           static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                    if (m <= 0) {
                        break;
                    }
                    sent += m;
                }
            }
            ++i;
        }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        close(fds[i].fd);
    }
}

uint16_t UnusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const uint16_t port = BoundPort(fd);
    close(fd);
    return port;
}

int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
