#include "agent/platform/socket_connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// An interrupted call counts as a retry too: nothing was transferred and the connection is still
// usable.
bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// A refused or unreachable connect shows only through the socket's pending error.
int PendingSocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

}  // namespace

// Members are initialised in the order the class declares them: socket_ tests the parameter before
// it is moved from, and state_ tests the member after the move. Reordering the declarations would
// break this.
TSocketConnection::TSocketConnection(int socket, TListeningSocketPtr listener,
                                     const std::string& logName, IFileSystem* logFileSystem)
    : TLoggerToFile(logName, logFileSystem, 0),
      socket_(listener ? -1 : socket),
      listener_(std::move(listener)),
      state_(listener_ ? kConnectionListening : kConnectionConnecting) {}

TSocketConnection::~TSocketConnection() {
    // A connection still waiting for a client never had a peer to disconnect from.
    if (state_ != kConnectionListening) {
        Log(kLogDisconnected);
    }
    // Only a socket of its own: the listening socket belongs to the network.
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

int TSocketConnection::PolledSocket() const {
    if (socket_ >= 0) {
        return socket_;
    }
    // Only while waiting: once closed, the listening socket is none of this connection's business.
    return listener_ && state_ == kConnectionListening ? listener_->socket : -1;
}

void TSocketConnection::Fail(const TResult& result) {
    lastResult_ = result;
    state_ = kConnectionClosed;
}

void TSocketConnection::ReportException(const TResult& result) {
    Fail(result);
    Log(kLogError);
}

void TSocketConnection::Poll() {
    // Cleared on every poll, so that no caller acts on what an earlier poll saw.
    exception_ = writable_ = readable_ = false;
    const int fd = PolledSocket();
    if (fd < 0) {
        // The network released the listening socket this connection waited on.
        exception_ = true;
        // A connection that is already closed keeps its first result and is not logged again.
        if (state_ != kConnectionClosed) {
            ReportException(TResult(kResultConnectionClosed));
        }
        return;
    }
    // The zero time-out makes poll return at once. If nothing is ready or poll fails, all flags
    // stay false and the caller does nothing this time.
    pollfd request{fd, POLLIN | POLLOUT | POLLPRI, 0};
    if (::poll(&request, 1, 0) <= 0) {
        return;
    }
    const short events = request.revents;
    int connectError = 0;
    if ((events & (POLLNVAL | POLLPRI)) != 0) {
        exception_ = true;
    } else if (state_ == kConnectionConnecting) {
        if ((events & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // Reading SO_ERROR also clears it, so the value is kept for the report below.
            connectError = PendingSocketError(fd);
            exception_ = connectError != 0 || (events & POLLHUP) != 0;
        }
        // Writability counts only without a pending error, since a failed connect can make the
        // socket writable as well.
        writable_ = !exception_ && (events & POLLOUT) != 0;
        readable_ = !exception_ && (events & POLLIN) != 0;
    } else if (state_ == kConnectionListening) {
        exception_ = (events & (POLLERR | POLLHUP)) != 0;
        readable_ = !exception_ && (events & POLLIN) != 0;
    } else {
        // Errors and hang-ups are left for send and recv to report with their cause.
        readable_ = (events & (POLLIN | POLLERR | POLLHUP)) != 0;
        writable_ = (events & (POLLOUT | POLLERR)) != 0;
    }
    if (!exception_) {
        return;
    }
    // The flag lies in the shared listening socket, so the other holders can see the failure too.
    if (socket_ < 0 && listener_) {
        listener_->failed = true;
    }
    // A refused connect gives 20001 with ECONNREFUSED as its cause.
    if (connectError != 0) {
        ReportException(ErrorWithCause(kResultConnectFailed, connectError));
    } else {
        // The code is chosen from the state before ReportException sets it to closed.
        ReportException(TResult(state_ == kConnectionConnecting ? kResultConnectFailed
                                                                : kResultConnectionClosed));
    }
}

void TSocketConnection::Accept() {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int accepted = ::accept4(listener_->socket, reinterpret_cast<sockaddr*>(&peer), &size,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) {
        // Not an error: keep listening. A client that cannot be taken for want of
        // descriptors is refused, or it would wait in the backlog with nobody to serve it.
        const int error = SocketError();
        if ((error == EMFILE || error == ENFILE) && listener_->reserve) {
            listener_->reserve->RefuseOneClient(listener_->socket);
        }
        return;
    }
    socket_ = accepted;
    listener_.reset();
    uint8_t octets[4];
    std::memcpy(octets, &peer.sin_addr, sizeof octets);
    remoteAddress_ = static_cast<uint32_t>(octets[0]) | static_cast<uint32_t>(octets[1]) << 8 |
                     static_cast<uint32_t>(octets[2]) << 16 |
                     static_cast<uint32_t>(octets[3]) << 24;
    state_ = kConnectionConnected;
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
    Log(kLogConnected, reinterpret_cast<const uint8_t*>(dotted),
        static_cast<uint32_t>(std::strlen(dotted)));
}

// Closed is final: no further poll is made. Otherwise one call makes at most one step, and a
// failure found by Poll shows in the returned state.
int32_t TSocketConnection::State() {
    if (state_ == kConnectionClosed) {
        return state_;
    }
    Poll();
    if (state_ == kConnectionConnecting && writable_) {
        state_ = kConnectionConnected;
        Log(kLogConnected);
    } else if (state_ == kConnectionListening && readable_) {
        Accept();
    }
    return state_;
}

int32_t TSocketConnection::Send(const uint8_t* data, int32_t length) {
    Poll();
    if (exception_) {
        return -1;
    }
    // A waiting connection has no peer yet; the listening socket is not for data.
    if (state_ == kConnectionListening || !writable_ || data == nullptr || length <= 0) {
        return 0;
    }
    // May take fewer bytes than asked for; the caller must send the rest. MSG_NOSIGNAL turns a
    // broken connection into an error instead of a SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(socket_, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) {
        // Fetched before any other call can overwrite the error.
        const int error = SocketError();
        if (WouldBlock(error)) {
            return 0;
        }
        Fail(ErrorWithCause(kResultTransferFailed, error));
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    Log(kLogSent, data, static_cast<uint32_t>(n));
    return static_cast<int32_t>(n);
}

int32_t TSocketConnection::Receive(uint8_t* buffer, int32_t size) {
    Poll();
    if (exception_) {
        return -1;
    }
    // A zero-byte recv would read as the peer's close.
    if (state_ == kConnectionListening || !readable_ || buffer == nullptr || size <= 0) {
        return 0;
    }
    // Answers: bytes read, 0 for nothing now, -1 when the poll saw an exception, -2 when the peer
    // closed, -3 when recv failed.
    const ssize_t n = ::recv(socket_, buffer, static_cast<size_t>(size), 0);
    if (n == 0) {
        Fail(TResult(kResultConnectionClosed));
        return -2;
    }
    if (n < 0) {
        const int error = SocketError();
        if (WouldBlock(error)) {
            return 0;
        }
        Fail(ErrorWithCause(kResultTransferFailed, error));
        return -3;
    }
    Log(kLogReceived, buffer, static_cast<uint32_t>(n));
    return static_cast<int32_t>(n);
}
