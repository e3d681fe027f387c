#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "agent/network/serial_message.h"
#include "agent/platform/buffer.h"

class IConnection;
class ISystem;
class TSerialLink;
class TSerialOutConnection;

// One provider-side connection: a socket opened for the terminal.
struct TTunnelEntry {
    static constexpr uint32_t kConnectPending = 1;
    static constexpr uint32_t kReported = 2;
    static constexpr uint32_t kListenPending = 4;

    std::unique_ptr<IConnection> connection;
    uint32_t kind = kConnectPending;
    // Bytes from the terminal that the socket has not taken yet; sent first next time.
    TBuffer pending;
};

// Carries TCP connections as tunnel messages over the serial link. The agent is the provider:
// it owns the sockets the terminal asks for. The requester side serves a program on this PC
// that opens connections through a device on the serial line.
class TSerialNetwork {
  public:
    // Socket data is read in pieces of this size, each becoming one msgRecvData.
    static constexpr uint32_t kSocketReadPiece = 4096;
    // Sockets are not read while the link holds more than this: TCP then throttles the peer.
    static constexpr uint32_t kFlowControlBound = 4 * 255;
    // A socket that leaves more than this of the terminal's data untaken is closed.
    static constexpr uint32_t kMaxPendingSend = 64 * 1024;
    static constexpr uint32_t kWaitForLinkMs = 3000;
    static constexpr uint32_t kCloseDeliveryMs = 2000;

    // Takes ownership of the link and sends the reset at once. The system object gives the
    // device layer, timers and Yield; none means the process-wide one.
    explicit TSerialNetwork(TSerialLink* link, ISystem* system = nullptr);
    ~TSerialNetwork();
    TSerialNetwork(const TSerialNetwork&) = delete;
    TSerialNetwork& operator=(const TSerialNetwork&) = delete;

    bool PumpSerialNetwork();
    bool WaitForLink();
    // Ends every tunnel the terminal has open: each is reported with msgClosed and its socket
    // closed; then the link gets up to kCloseDeliveryMs to deliver the reports, so that they
    // reach the terminal before the port is closed.
    void CloseAllTunnels();

    void SendClosed(uint32_t id);
    void SendStatus(uint32_t id, uint32_t status);
    void SendReset();
    bool QueueMessage(const TSerialMessage& message);

    // Requester side; the caller owns the connection returned.
    TSerialOutConnection* RequesterConnect(uint32_t id, uint32_t address, uint16_t port);
    IConnection* RequesterListen(uint32_t id, uint16_t port);
    void ForgetRequester(uint32_t id, TSerialOutConnection* connection);

    TSerialLink& Link() { return *link_; }
    // The COM port reported a failure; the owner should end the working period.
    bool PortFailed() const;
    size_t ProviderConnectionCount() const { return providers_.size(); }

  private:
    void PollSockets();
    // False when the connection was closed and removed, which ends the walk.
    bool PollSocket(std::map<uint32_t, std::unique_ptr<TTunnelEntry>>::iterator it);
    int32_t ForwardSocketData(uint32_t id, TTunnelEntry& entry);
    void HandleOpenRequest(const TSerialMessage& message);
    void CloseTunnelConnection(uint32_t id);
    void SendToSocket(const TSerialMessage& message);
    bool FlushPending(TTunnelEntry& entry);
    void ResetTunnel();
    void UpdateRequesterConnection(const TSerialMessage& message);

    TSerialLink* link_;
    ISystem* system_;
    std::map<uint32_t, TSerialOutConnection*> requesters_;
    std::map<uint32_t, std::unique_ptr<TTunnelEntry>> providers_;
    TBuffer messageBuffer_;
    // Id from which the next walk of the sockets starts.
    uint32_t readTurn_ = 0;
};
