#include "agent/platform/socket_interface.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kListenBacklog = 1;

void EnableReuseAddress(int socket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace

std::string SocketLogName(int socket) {
    char name[100];
    // Ten digits hold the largest 32-bit value, so descriptor 7 gives sock0000000007.txt.
    std::snprintf(name, sizeof name, "sock%010lu.txt",
                  static_cast<unsigned long>(static_cast<uint32_t>(socket)));
    return name;
}

TSocketInterface::~TSocketInterface() {
    ReleaseListeningSockets();
}

TResult TSocketInterface::GetNetworkConfig(TNetworkConfig&) {
    return TResult(kResultNotSupported);
}

TResult TSocketInterface::LocalAddress(uint32_t, uint32_t&) {
    return TResult(kResultNotSupported);
}

TResult TSocketInterface::Connect(const TNetAddress& to, IConnection*& connection) {
    connection = nullptr;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        return ErrorWithCause(kResultSocketCreateFailed, SocketError());
    }
    // Set before connect, so that connect can answer EINPROGRESS instead of waiting for the peer.
    SetNonBlocking(fd);
    EnableReuseAddress(fd);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(to.port);
    peer.sin_addr.s_addr = htonl(to.address);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // Read at once, because close below may overwrite errno.
        error = SocketError();
    }
    // An interrupted connect goes on in the background like one in progress.
    if (error != 0 && error != EINPROGRESS && error != EINTR) {
        ::close(fd);
        return ErrorWithCause(kResultConnectFailed, error);
    }
    connection = MakeConnection(fd, nullptr, SocketLogName(fd), logFileSystem_);
    return TResult::Success();
}

TListeningSocketPtr TSocketInterface::ListeningSocketFor(uint16_t port) {
    auto found = listeningSockets_.find(port);
    if (found != listeningSockets_.end()) {
        if (!found->second->failed) {
            return found->second;
        }
        ::close(found->second->socket);
        found->second->socket = -1;
        listeningSockets_.erase(found);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        return nullptr;
    }
    SetNonBlocking(fd);
    EnableReuseAddress(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto listener = std::make_shared<TListeningSocket>();
    listener->socket = fd;
    listener->reserve = reserve_;
    listeningSockets_[port] = listener;
    return listener;
}

TResult TSocketInterface::Listen(uint16_t port, IConnection*& connection) {
    connection = nullptr;
    TListeningSocketPtr listener = ListeningSocketFor(port);
    if (!listener) {
        return TResult(kResultListenFailed);
    }
    // Copied out first, since the call below moves listener away and the evaluation order of
    // arguments is unspecified.
    const int fd = listener->socket;
    connection = MakeConnection(fd, std::move(listener), SocketLogName(fd), logFileSystem_);
    return TResult::Success();
}

void TSocketInterface::ReleaseListeningSockets() {
    for (auto& [port, listener] : listeningSockets_) {
        if (listener->socket >= 0) {
            ::close(listener->socket);
            listener->socket = -1;
        }
    }
    listeningSockets_.clear();
}
