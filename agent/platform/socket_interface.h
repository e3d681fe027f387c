#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "agent/platform/connection.h"
#include "agent/platform/file_system.h"
#include "agent/platform/listening_socket.h"
#include "agent/platform/network_interface.h"

// The PC's TCP/IPv4 network over non-blocking Berkeley sockets: outgoing connections and
// one kept listening socket per port.
class TSocketInterface : public virtual INetworkInterface {
  public:
    // logFileSystem is not owned; none keeps the connections' loggers inactive.
    explicit TSocketInterface(IFileSystem* logFileSystem) : logFileSystem_(logFileSystem) {}
    TSocketInterface(const TSocketInterface&) = delete;
    TSocketInterface& operator=(const TSocketInterface&) = delete;
    // Releases the listening sockets.
    ~TSocketInterface() override;

    virtual int32_t SetNonBlocking(int socket) = 0;
    // A connection that owns socket when listener is none (outgoing), or that waits on the
    // shared listener.
    virtual IConnection* MakeConnection(int socket, TListeningSocketPtr listener,
                                        const std::string& logName, IFileSystem* logFileSystem) = 0;
    // errno of the call that just failed.
    virtual int32_t SocketError() = 0;

    int32_t State() override { return kNetworkUsable; }
    TResult Reserved4() override { return TResult::Success(); }
    TResult Reserved5(uint32_t) override { return TResult::Success(); }
    TResult GetNetworkConfig(TNetworkConfig& config) override;
    // Starts a connection to the address; its outcome shows later through State.
    TResult Connect(const TNetAddress& to, IConnection*& connection) override;
    // A connection waiting on the port's listening socket, made by the first Listen on the
    // port and kept; several connections may wait on one port.
    TResult Listen(uint16_t port, IConnection*& connection) override;
    TResult Reserved9(uint32_t) override { return TResult(kResultNotSupported); }
    TResult LocalAddress(uint32_t, uint32_t& address) override;

    size_t ListeningSocketCount() const { return listeningSockets_.size(); }

  protected:
    // Closes every listening socket and forgets it; connections still waiting on one fail
    // with 20003 at their next call.
    void ReleaseListeningSockets();

  private:
    TListeningSocketPtr ListeningSocketFor(uint16_t port);

    IFileSystem* logFileSystem_;
    std::map<uint16_t, TListeningSocketPtr> listeningSockets_;
    TDescriptorReservePtr reserve_ = std::make_shared<TDescriptorReserve>();
};

// "sock%010lu.txt" with the socket's descriptor.
std::string SocketLogName(int socket);
