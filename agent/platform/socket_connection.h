#pragma once

#include <cstdint>
#include <string>

#include "agent/platform/connection.h"
#include "agent/platform/listening_socket.h"
#include "agent/platform/logger_to_file.h"
#include "agent/platform/result.h"

// A non-blocking TCP connection: outgoing (state 1 until it completes) or waiting on a
// port's listening socket (state 4 until a client is accepted). Every call polls the one
// socket without waiting and acts only on what it can do at once.
class TSocketConnection : public IConnection, public TLoggerToFile {
  public:
    // An outgoing connection owns socket. A listening one gets the shared listening socket
    // and owns only the socket it accepts.
    TSocketConnection(int socket, TListeningSocketPtr listener, const std::string& logName,
                      IFileSystem* logFileSystem);
    TSocketConnection(const TSocketConnection&) = delete;
    TSocketConnection& operator=(const TSocketConnection&) = delete;
    ~TSocketConnection() override;

    int32_t Send(const uint8_t* data, int32_t length) override;
    int32_t Receive(uint8_t* buffer, int32_t size) override;
    // For an accepted connection the peer's octets as they lie in the address structure,
    // read as a little-endian number: the first octet is the least significant byte.
    uint32_t RemoteAddress() override { return remoteAddress_; }
    // Completes connections (1 -> 2, 4 -> 2) and detects failures.
    int32_t State() override;
    TResult LastResult() override { return lastResult_; }

    // errno of the call that just failed.
    virtual int32_t SocketError() = 0;

  private:
    // The socket this connection polls: its own, or the listening one while it waits; -1 when
    // none is left.
    int PolledSocket() const;
    void Poll();
    void Fail(const TResult& result);
    // What a poll that saw an exception does: the result, state 3 and an "Error" record.
    void ReportException(const TResult& result);
    void Accept();

    TResult lastResult_ = TResult::Success();
    int socket_;
    TListeningSocketPtr listener_;
    bool exception_ = false;
    bool writable_ = false;
    bool readable_ = false;
    int32_t state_;
    uint32_t remoteAddress_ = 0;
};
