#pragma once

#include <string>

#include "agent/platform/file_system.h"
#include "agent/platform/socket_interface.h"

// The PC's own network: device types 9, 10, 11 and 13 of the device layer.
class TPosixEthernetInterface : public TSocketInterface {
  public:
    explicit TPosixEthernetInterface(IFileSystem* logFileSystem)
        : TSocketInterface(logFileSystem) {}

    TResult Open() override { return TResult::Success(); }
    // Releases the listening sockets: a port stays bound only while the network is open.
    void Close() override;
    // Address and mask of the first interface that is up and not the loopback, and its
    // default gateway; code 2 when there is none.
    TResult GetNetworkConfig(TNetworkConfig& config) override;

    int32_t SetNonBlocking(int socket) override;
    IConnection* MakeConnection(int socket, TListeningSocketPtr listener,
                                const std::string& logName, IFileSystem* logFileSystem) override;
    int32_t SocketError() override;
};
