#include "agent/network/serial_network.h"

#include "agent/network/loopback_connection.h"
#include "agent/network/serial_link.h"
#include "agent/network/serial_out_connection.h"
#include "agent/platform/connection.h"
#include "agent/platform/network_interface.h"
#include "agent/platform/system.h"

namespace {

constexpr uint32_t kLocalListenBelow = 4096;

}  // namespace

TSerialNetwork::TSerialNetwork(TSerialLink* link, ISystem* system)
    : link_(link), system_(system != nullptr ? system : &GetSystem()) {
    SendReset();
}

TSerialNetwork::~TSerialNetwork() {
    delete link_;
    providers_.clear();
    // Requester connections that outlive their network must not reach it any more.
    for (auto& [id, connection] : requesters_) {
        connection->Detach();
    }
    requesters_.clear();
}

bool TSerialNetwork::PortFailed() const {
    return link_->PortFailed();
}

bool TSerialNetwork::PumpSerialNetwork() {
    bool handled = false;
    for (;;) {
        PollSockets();
        // Link payloads need not end at message boundaries: a message of 4103 bytes takes at least
        // 17 frames, and its incomplete part stays in messageBuffer_ between calls.
        messageBuffer_.Append(link_->LinkReceive());
        const TSerialMessage message = ParseMessage(messageBuffer_);
        if (message.type == 0 || message.type > msgReset) {
            return handled;
        }
        switch (message.type) {
            case msgConnect:
            case msgListen:
                HandleOpenRequest(message);
                break;
            case msgClose:
                CloseTunnelConnection(message.connectionId);
                break;
            case msgSendData:
                SendToSocket(message);
                break;
            case msgReset:
                ResetTunnel();
                break;
            default:
                UpdateRequesterConnection(message);
                break;
        }
        handled = true;
    }
}

bool TSerialNetwork::WaitForLink() {
    std::unique_ptr<ITimer> timer(system_->NewTimer(kWaitForLinkMs));
    bool up = false;
    // The body runs at least once, so with the link already up this is normally one pump and one
    // Yield. Messages for other connections are dispatched here too.
    do {
        PumpSerialNetwork();
        up = !link_->Down();
        system_->Yield();
    } while (!up && !timer->Expired());
    return up;
}

void TSerialNetwork::CloseAllTunnels() {
    for (auto& [id, entry] : providers_) {
        SendClosed(id);
    }
    providers_.clear();
    std::unique_ptr<ITimer> timer(system_->NewTimer(kCloseDeliveryMs));
    while (!link_->Idle() && !link_->PortFailed() && !timer->Expired()) {
        system_->Yield();
        link_->PollLink();
    }
}

bool TSerialNetwork::QueueMessage(const TSerialMessage& message) {
    link_->QueueLinkData(BuildMessage(message));
    return !link_->Down();
}

void TSerialNetwork::SendClosed(uint32_t id) {
    TSerialMessage message;
    message.type = msgClosed;
    message.connectionId = id;
    QueueMessage(message);
}

void TSerialNetwork::SendStatus(uint32_t id, uint32_t status) {
    TSerialMessage message;
    message.type = msgStatus;
    message.connectionId = id;
    message.status = status;
    QueueMessage(message);
}

void TSerialNetwork::SendReset() {
    TSerialMessage message;
    message.type = msgReset;
    QueueMessage(message);
    // In the constructor nothing is in flight, so the reset's frame has already left and dropping
    // the link only marks it down. The sequence number is kept, so the ACK of that frame still
    // matches and brings the link up, which is what WaitForLink waits for.
    link_->DropLink();
}

void TSerialNetwork::PollSockets() {
    // Ascending ids, starting at the socket whose turn it is to read and wrapping round, so
    // that while the link is the bottleneck every socket gets its share of it.
    const auto turn = providers_.lower_bound(readTurn_);
    for (auto it = turn; it != providers_.end(); ++it) {
        if (!PollSocket(it)) {
            return;
        }
    }
    for (auto it = providers_.begin(); it != turn; ++it) {
        if (!PollSocket(it)) {
            return;
        }
    }
}

bool TSerialNetwork::PollSocket(std::map<uint32_t, std::unique_ptr<TTunnelEntry>>::iterator it) {
    const uint32_t id = it->first;
    TTunnelEntry& entry = *it->second;
    int32_t state = entry.connection->State();
    if (state == kConnectionConnected) {
        // Reported once, and before any data is forwarded, so that the terminal learns of the
        // connection ahead of its first bytes.
        if (entry.kind == TTunnelEntry::kConnectPending) {
            SendStatus(id, 0);
            entry.kind = TTunnelEntry::kReported;
        } else if (entry.kind == TTunnelEntry::kListenPending) {
            TSerialMessage accepted;
            accepted.type = msgAccepted;
            accepted.connectionId = id;
            accepted.address = entry.connection->RemoteAddress();
            QueueMessage(accepted);
            entry.kind = TTunnelEntry::kReported;
        }
        // The terminal's leftover bytes go out before the socket is read. The result replaces the
        // state, so a failed flush or read is judged by the check below, just like the socket's
        // own state.
        state = FlushPending(entry) ? ForwardSocketData(id, entry) : 3;
    }
    if (state == kConnectionClosed) {
        SendClosed(id);
        // Frees the entry together with its socket; neither entry nor the iterator may be used
        // after this.
        providers_.erase(it);
        return false;  // the connections after it wait for the next walk
    }
    return true;
}

int32_t TSerialNetwork::ForwardSocketData(uint32_t id, TTunnelEntry& entry) {
    uint8_t piece[kSocketReadPiece];
    for (;;) {
        if (link_->TransmitQueueLength() > kFlowControlBound) {
            return 2;  // leave the rest in the socket until the line has caught up
        }
        const int32_t got = entry.connection->Receive(piece, kSocketReadPiece);
        if (got == 0) {
            return 2;
        }
        if (got < 0) {
            return 3;
        }
        TSerialMessage message;
        message.type = msgRecvData;
        message.connectionId = id;
        message.data = TBuffer(piece, static_cast<uint32_t>(got));
        if (!QueueMessage(message)) {
            return 3;
        }
        // A full read of 4096 bytes becomes 4096 + 5 + 2 = 4103 queued bytes. Even after 255 of
        // them leave in a frame, the remaining 3848 exceed the bound of 1020, so one such read
        // ends this socket's turn.
        if (link_->TransmitQueueLength() > kFlowControlBound) {
            readTurn_ = id + 1;  // this socket filled the link: the next one reads first
        }
    }
}

void TSerialNetwork::HandleOpenRequest(const TSerialMessage& message) {
    const uint32_t id = message.connectionId;
    // This result stands when there is no Ethernet device to ask.
    TResult result(kResultNetworkUnavailable);
    auto* network =
        dynamic_cast<INetworkInterface*>(system_->DeviceLayer()->GetDevice(kDeviceEthernet, 0));
    if (network != nullptr) {
        IConnection* connection = nullptr;
        if (message.type == msgConnect) {
            result = network->Connect(TNetAddress{message.address, message.port}, connection);
        } else {
            result = network->Listen(message.port, connection);
        }
        if (connection != nullptr) {
            // A request that reuses an id replaces the old entry, and no msgClosed is sent for it.
            CloseTunnelConnection(id);
            auto entry = std::make_unique<TTunnelEntry>();
            entry->connection.reset(connection);
            entry->kind = message.type == msgConnect ? TTunnelEntry::kConnectPending
                                                     : TTunnelEntry::kListenPending;
            providers_[id] = std::move(entry);
        }
    }
    // Only failures are answered here; success is reported by PollSocket once the socket is
    // connected.
    if (result.Code() != 0) {
        CloseTunnelConnection(id);
        SendStatus(id, static_cast<uint32_t>(result.Code()));
    }
}

void TSerialNetwork::CloseTunnelConnection(uint32_t id) {
    providers_.erase(id);
}

bool TSerialNetwork::FlushPending(TTunnelEntry& entry) {
    while (entry.pending.Length() != 0) {
        const int32_t sent = entry.connection->Send(entry.pending.Data(),
                                                    static_cast<int32_t>(entry.pending.Length()));
        if (sent < 0) {
            return false;
        }
        if (sent == 0) {
            break;
        }
        entry.pending = entry.pending.Slice(static_cast<uint32_t>(sent), TBuffer::kToEnd);
    }
    // With 70000 bytes pending, a socket that takes 5000 leaves 65000, within the limit of 65536;
    // one that takes 4000 leaves 66000, and the connection is then closed by the caller.
    return entry.pending.Length() <= kMaxPendingSend;
}

void TSerialNetwork::SendToSocket(const TSerialMessage& message) {
    const uint32_t id = message.connectionId;
    auto it = providers_.find(id);
    // The socket may have closed while this data was on its way, so the terminal is told that the
    // id is closed.
    if (it == providers_.end()) {
        SendClosed(id);
        return;
    }
    TTunnelEntry& entry = *it->second;
    if (entry.pending.Length() == 0) {
        entry.pending = message.data;
    } else {
        entry.pending.Append(message.data);
    }
    if (!FlushPending(entry)) {
        SendClosed(id);
        CloseTunnelConnection(id);
    }
}

void TSerialNetwork::ResetTunnel() {
    // Requester objects belong to their callers, so they are only marked closed and stay
    // registered until their destructors call ForgetRequester. The sockets are freed at once, with
    // no msgClosed for them.
    for (auto& [id, connection] : requesters_) {
        connection->MarkClosed();
    }
    providers_.clear();
}

void TSerialNetwork::UpdateRequesterConnection(const TSerialMessage& message) {
    auto it = requesters_.find(message.connectionId);
    if (it == requesters_.end()) {
        return;
    }
    TSerialOutConnection& connection = *it->second;
    switch (message.type) {
        case msgAccepted:
            connection.OnAccepted(message.address);
            break;
        case msgStatus:
            connection.OnStatus(message.status);
            break;
        case msgClosed:
            connection.MarkClosed();
            break;
        case msgRecvData:
            connection.OnData(message.data);
            break;
        default:
            break;
    }
}

TSerialOutConnection* TSerialNetwork::RequesterConnect(uint32_t id, uint32_t address,
                                                       uint16_t port) {
    auto* connection = new TSerialOutConnection(this, id);
    requesters_[id] = connection;
    TSerialMessage message;
    message.type = msgConnect;
    message.connectionId = id;
    message.address = address;
    message.port = port;
    QueueMessage(message);
    return connection;
}

IConnection* TSerialNetwork::RequesterListen(uint32_t id, uint16_t port) {
    // Listening on a port below 4096 stays local: no message is sent, and the object returned is
    // not registered here.
    if (port < kLocalListenBelow) {
        return new TLoopbackConnection();
    }
    auto* connection = new TSerialOutConnection(this, id);
    requesters_[id] = connection;
    TSerialMessage message;
    message.type = msgListen;
    message.connectionId = id;
    message.port = port;
    QueueMessage(message);
    return connection;
}

void TSerialNetwork::ForgetRequester(uint32_t id, TSerialOutConnection* connection) {
    auto it = requesters_.find(id);
    // The pointer is compared as well as the id, because a newer connection may have been
    // registered under the same id, and its entry must survive the old object's destructor.
    if (it != requesters_.end() && it->second == connection) {
        requesters_.erase(it);
    }
}
