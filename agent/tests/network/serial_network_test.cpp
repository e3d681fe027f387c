#include "agent/network/serial_network.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/network/serial_link.h"
#include "agent/network/serial_network_interface.h"
#include "agent/tests/network/support/fake_devices.h"
#include "agent/tests/network/support/fake_system.h"
#include "agent/tests/network/support/terminal_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kComPort = 3;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The agent's serial network on a fake COM port and a fake PC network, with the terminal's
// side played by the independent peer.
class SerialNetworkTest : public testing::Test {
  protected:
    // Both devices are created right away, so that rs232 and net are set and a test can make them
    // fail before anything is opened.
    SerialNetworkTest() {
        system.Layer().SetMaker(kDeviceRS232,
                                [this](int32_t) { return rs232 = new FakeRS232Interface(); });
        system.Layer().SetMaker(kDeviceEthernet,
                                [this](int32_t) { return net = new FakeNetworkInterface(); });
        system.DeviceLayer()->GetDevice(kDeviceRS232, kComPort);
        system.DeviceLayer()->GetDevice(kDeviceEthernet, 0);
        iface = std::make_unique<TSerialNetworkInterface>(kComPort, &system);
    }

    // Opens without waiting and lets the terminal acknowledge the reset.
    void OpenAndGreet() {
        // ASSERT macros need a void function and leave only this one when they fail. The reset is
        // removed at the end so that later checks count only their own messages.
        ASSERT_EQ(iface->OpenNoWait().Code(), 0);
        Exchange();
        ASSERT_EQ(terminal.received.messages.size(), 1u);
        EXPECT_EQ(terminal.received.messages.front().type, msgReset);
        terminal.received.messages.clear();
    }

    // A greeted terminal with connection `id` open to a connected socket; its status is
    // already received.
    FakeLine& ConnectedSocket(uint32_t id) {
        OpenAndGreet();
        // The connect must be processed before the request exists, and the state change needs a
        // second exchange to produce the status. Received() then throws that status away.
        terminal.Queue(peer::Connect(id, 10, 0, 0, 1, 1));
        Exchange();
        FakeLine& socket = *net->requests.back().socket;
        socket.state = kConnectionConnected;
        Exchange();
        Received();
        return socket;
    }

    // Usable only once the port has been opened, because the line does not exist before that.
    // Network() likewise needs an open interface.
    FakeLine& Com() { return *rs232->line; }
    TSerialNetwork& Network() { return *iface->Network(); }

    // Moves bytes both ways and pumps the agent until the line is quiet.
    void Exchange(int rounds = 50) {
        for (int i = 0; i < rounds; ++i) {
            const Bytes out = Com().TakeOutput();
            terminal.OnWire(out);
            const bool fromTerminal = !terminal.toAgent.empty();
            Com().Feed(terminal.toAgent);
            terminal.toAgent.clear();
            const bool handled = iface->Network() != nullptr && Network().PumpSerialNetwork();
            // The line is quiet only if this round moved nothing either way, the pump handled
            // nothing and both buffers are empty. Leaving out one of these could stop the loop
            // while an ACK or a reply is still under way.
            if (out.empty() && !fromTerminal && !handled && Com().output.empty() &&
                Com().input.empty()) {
                break;
            }
        }
    }

    // Messages the terminal received since the last call.
    std::vector<peer::Msg> Received() {
        std::vector<peer::Msg> got(terminal.received.messages.begin(),
                                   terminal.received.messages.end());
        terminal.received.messages.clear();
        return got;
    }

    FakeSystem system;
    FakeRS232Interface* rs232 = nullptr;
    FakeNetworkInterface* net = nullptr;
    std::unique_ptr<TSerialNetworkInterface> iface;
    peer::Terminal terminal;
};

TEST_F(SerialNetworkTest, FirstBytesOnTheLineAreTheResetFrame) {
    // The network object does not exist before opening. OpenNoWait builds it and writes the reset
    // frame itself, without a pump, while the link counts as down until the terminal answers.
    EXPECT_EQ(iface->State(), kNetworkNotBuilt);
    ASSERT_EQ(iface->OpenNoWait().Code(), 0);
    EXPECT_EQ(Com().TakeOutput(), (Bytes{0xC0, 0x41, 0x01, 0x07, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00,
                                         0x00, 0x3B, 0x20, 0xC0}));
    EXPECT_EQ(rs232->lastSettings.port, kComPort);
    EXPECT_EQ(rs232->lastSettings.dataBits, 8);
    EXPECT_EQ(rs232->lastSettings.parity, 'N');
    EXPECT_EQ(rs232->lastSettings.stopBits, 1);
    EXPECT_EQ(rs232->lastSettings.baud, 115200u);
    EXPECT_EQ(iface->State(), kNetworkUsable) << "built even though no terminal answered";
    EXPECT_TRUE(Network().Link().Down());
}

TEST_F(SerialNetworkTest, AckOfTheResetBringsTheLinkUp) {
    OpenAndGreet();
    EXPECT_FALSE(Network().Link().Down());
}

TEST_F(SerialNetworkTest, OpenFailsAtOnceWithoutAComPort) {
    rs232->available = false;
    // The unchanged fake clock proves that neither way of opening waits for a terminal when the
    // port itself cannot be opened.
    const uint32_t before = system.now;
    EXPECT_EQ(iface->Open().Code(), kResultSerialLinkOpenFailed);
    EXPECT_EQ(iface->OpenNoWait().Code(), kResultSerialLinkOpenFailed);
    EXPECT_EQ(system.now, before);
    EXPECT_EQ(iface->State(), kNetworkNotBuilt);
}

TEST_F(SerialNetworkTest, OpenGivesUpAfterThreeSecondsWithoutATerminal) {
    const uint32_t before = system.now;
    EXPECT_EQ(iface->Open().Code(), kResultSerialLinkOpenFailed);
    EXPECT_GE(system.now - before, TSerialNetwork::kWaitForLinkMs);
    // The ten extra milliseconds leave room for the last waiting step to run past the limit.
    EXPECT_LE(system.now - before, TSerialNetwork::kWaitForLinkMs + 10);
    EXPECT_TRUE(rs232->line->deleted) << "the port is closed again";
    EXPECT_EQ(iface->State(), kNetworkNotBuilt);
}

TEST_F(SerialNetworkTest, OpenSucceedsWhenTheTerminalAcknowledges) {
    // Open does not return until it has succeeded or given up, so the terminal's ACK can only
    // arrive from inside the agent's own sleeps.
    system.onSleep = [this](uint32_t) {
        terminal.OnWire(Com().TakeOutput());
        Com().Feed(terminal.toAgent);
        terminal.toAgent.clear();
    };
    EXPECT_EQ(iface->Open().Code(), 0);
    EXPECT_FALSE(Network().Link().Down());
}

TEST_F(SerialNetworkTest, ConnectReportsStatusOnceConnectedAndCarriesDataBothWays) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 5, 80));
    Exchange();
    ASSERT_EQ(net->requests.size(), 1u);
    EXPECT_EQ(net->requests[0].to.address, 0x0A000005u);
    EXPECT_EQ(net->requests[0].to.port, 80);
    EXPECT_TRUE(Received().empty()) << "nothing until the socket is connected";

    // The socket connects and already has data before the agent looks at it again. The status must
    // still come first, so the terminal learns of the connection before it gets bytes for it.
    FakeLine& socket = *net->requests[0].socket;
    socket.state = kConnectionConnected;
    socket.Feed(Text("pong"));
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, msgStatus);
    EXPECT_EQ(got[0].id, 1u);
    EXPECT_EQ(got[0].U32(0), 0u);
    EXPECT_EQ(got[1].type, msgRecvData);
    EXPECT_EQ(got[1].Text(), "pong");

    terminal.Queue(peer::SendData(1, Text("ping")));
    Exchange();
    EXPECT_EQ(socket.TakeOutput(), Text("ping"));
}

// A socket that opened but closes before it was ever connected is reported with msgClosed alone. A
// status message is left for success and for an open that is refused at once, as in the next test.
TEST_F(SerialNetworkTest, ConnectThatFailsLaterIsReportedClosedWithoutStatus) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(4, 127, 0, 0, 1, 9));
    Exchange();
    net->requests[0].socket->state = kConnectionClosed;
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgClosed);
    EXPECT_EQ(got[0].id, 4u);
    EXPECT_TRUE(net->requests[0].socket->deleted);
    EXPECT_EQ(Network().ProviderConnectionCount(), 0u);
}

TEST_F(SerialNetworkTest, RefusedOpenIsAnsweredWithItsCode) {
    OpenAndGreet();
    // The network refuses the open call itself, so no socket exists and the code goes back in a
    // status message for the requested id.
    net->refuseWith = kResultListenFailed;
    terminal.Queue(peer::Listen(2, 8080));
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgStatus);
    EXPECT_EQ(got[0].id, 2u);
    EXPECT_EQ(got[0].U32(0), static_cast<uint32_t>(kResultListenFailed));
    EXPECT_EQ(Network().ProviderConnectionCount(), 0u);
}

TEST_F(SerialNetworkTest, OpenWithoutANetworkDeviceAnswersNotAvailable) {
    // This system has no maker for a network device. The interface is rebuilt on it, and the maker
    // points rs232 at the new port so that the helpers work on that one.
    FakeSystem bare;
    bare.Layer().SetMaker(kDeviceRS232,
                          [this](int32_t) { return rs232 = new FakeRS232Interface(); });
    iface = std::make_unique<TSerialNetworkInterface>(kComPort, &bare);
    OpenAndGreet();
    terminal.Queue(peer::Connect(3, 1, 2, 3, 4, 5));
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgStatus);
    EXPECT_EQ(got[0].U32(0), static_cast<uint32_t>(kResultNetworkUnavailable));
    // bare is local and ends before the fixture does, so the interface that points to it has to go
    // first.
    iface.reset();
}

TEST_F(SerialNetworkTest, ReusedIdReplacesTheOlderConnectionSilently) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    terminal.Queue(peer::Connect(1, 10, 0, 0, 2, 2));
    Exchange();
    ASSERT_EQ(net->requests.size(), 2u);
    EXPECT_TRUE(net->requests[0].socket->deleted);
    EXPECT_FALSE(net->requests[1].socket->deleted);
    // The terminal gets no msgClosed for the first socket: with id 1 already reused, it would look
    // like the end of the new connection.
    EXPECT_TRUE(Received().empty());
}

TEST_F(SerialNetworkTest, DataForAnUnknownIdIsAnsweredClosed) {
    OpenAndGreet();
    terminal.Queue(peer::SendData(42, Text("x")));
    // The message needs an answer even though no such connection exists, or the terminal would go
    // on believing that id 42 is open.
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgClosed);
    EXPECT_EQ(got[0].id, 42u);
}

TEST_F(SerialNetworkTest, CloseAndResetAreSilent) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    terminal.Queue(peer::Connect(2, 10, 0, 0, 1, 1));
    Exchange();
    // The terminal asked for both closings itself, so neither is confirmed. Close(1) must leave
    // connection 2 alone, and the reset then closes what remains.
    terminal.Queue(peer::Close(1));
    Exchange();
    EXPECT_TRUE(net->requests[0].socket->deleted);
    EXPECT_FALSE(net->requests[1].socket->deleted);
    terminal.Queue(peer::Reset());
    Exchange();
    EXPECT_TRUE(net->requests[1].socket->deleted);
    EXPECT_TRUE(Received().empty());
}

TEST_F(SerialNetworkTest, AcceptedClientArrivesLastOctetFirstWithPortZero) {
    OpenAndGreet();
    terminal.Queue(peer::Listen(5, 8080));
    Exchange();
    ASSERT_EQ(net->requests.size(), 1u);
    EXPECT_TRUE(net->requests[0].listen);
    EXPECT_EQ(net->requests[0].port, 8080);
    FakeLine& socket = *net->requests[0].socket;
    // The value is 0x0A01A8C0, and writing it high byte first gives 0A 01 A8 C0 on the line, the
    // reverse of 192.168.1.10. The two port bytes after it are zero.
    socket.remoteAddress = 192u | (168u << 8) | (1u << 16) | (10u << 24);  // octets in memory order
    socket.state = kConnectionConnected;
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgAccepted);
    EXPECT_EQ(got[0].payload, (Bytes{0x0A, 0x01, 0xA8, 0xC0, 0x00, 0x00}));
}

TEST_F(SerialNetworkTest, SocketDataGoesOutInPiecesOf4096) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    Exchange();
    FakeLine& socket = *net->requests[0].socket;
    socket.state = kConnectionConnected;
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 13);
    }
    socket.Feed(data);
    // 10000 bytes take at least 40 frames, each followed by an ACK, so this asks for far more
    // rounds than the default.
    Exchange(400);
    auto got = Received();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, msgStatus);
    Bytes carried;
    // Each read of the socket becomes one message: 4096 + 4096 + 1808 = 10000. The status message
    // comes before them, hence the index i + 1 below.
    const size_t sizes[] = {4096, 4096, 1808};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i + 1].type, msgRecvData);
        EXPECT_EQ(got[i + 1].payload.size(), sizes[i]);
        carried.insert(carried.end(), got[i + 1].payload.begin(), got[i + 1].payload.end());
    }
    EXPECT_EQ(carried, data);
}

TEST_F(SerialNetworkTest, SocketIsNotReadWhileTheLinkIsBehind) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    Exchange();
    FakeLine& socket = *net->requests[0].socket;
    socket.state = kConnectionConnected;
    socket.Feed(Bytes(100000, 0x42));
    // The terminal never acknowledges: the queue may not grow past one read beyond the bound.
    for (int i = 0; i < 50; ++i) {
        // Pumps directly because Exchange would deliver the terminal's ACKs and empty the queue.
        Network().PumpSerialNetwork();
        // A read may start while the queue is still within the bound, and then adds one piece plus
        // the 7 bytes of its message's length, type and id.
        EXPECT_LE(Network().Link().TransmitQueueLength(),
                  TSerialNetwork::kFlowControlBound + TSerialNetwork::kSocketReadPiece + 7);
    }
    EXPECT_GT(socket.input.size(), 90000u) << "the rest waits in the socket";
}

TEST_F(SerialNetworkTest, UntakenBytesAreKeptAndSentFirst) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    Exchange();
    FakeLine& socket = *net->requests[0].socket;
    // Still connecting: the socket takes nothing yet.
    socket.sendLimit = 0;
    terminal.Queue(peer::SendData(1, Text("early ")));
    // The socket takes none of the six bytes. They must be held without closing the connection,
    // and go out ahead of the later ones once it is connected.
    Exchange();
    EXPECT_TRUE(socket.output.empty());
    socket.state = kConnectionConnected;
    // -1 removes the limit.
    socket.sendLimit = -1;
    terminal.Queue(peer::SendData(1, Text("late")));
    Exchange();
    EXPECT_EQ(socket.TakeOutput(), Text("early late"));
    auto got = Received();
    // One status and nothing else: a socket that takes no bytes for now does not count as failed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgStatus);
}

TEST_F(SerialNetworkTest, BytesLeftByAFullSocketFollowWhenItHasRoomAgain) {
    FakeLine& socket = ConnectedSocket(1);
    // Room for four bytes: "earl" goes out and "y " is kept. The next message is added behind it,
    // so the socket then receives "y late" in one go.
    socket.sendRoom = 4;
    terminal.Queue(peer::SendData(1, Text("early ")));
    Exchange();
    EXPECT_EQ(socket.TakeOutput(), Text("earl"));
    socket.sendRoom = -1;
    terminal.Queue(peer::SendData(1, Text("late")));
    Exchange();
    EXPECT_EQ(socket.TakeOutput(), Text("y late"));
    EXPECT_TRUE(Received().empty());
}

TEST_F(SerialNetworkTest, BusySocketDoesNotKeepTheOthersFromBeingRead) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    terminal.Queue(peer::Connect(2, 10, 0, 0, 2, 1));
    Exchange();
    ASSERT_EQ(net->requests.size(), 2u);
    FakeLine& first = *net->requests[0].socket;
    FakeLine& second = *net->requests[1].socket;
    // Both sockets are ready before the next pump, so neither gets a head start.
    first.state = second.state = kConnectionConnected;
    first.Feed(Bytes(40000, 0x11));
    second.Feed(Bytes(40000, 0x22));
    // 80000 bytes need more than 300 frames at 255 bytes each.
    Exchange(5000);
    std::vector<uint32_t> order;
    // Indexed by connection id, so slot 0 stays unused.
    size_t carried[3] = {};
    for (const auto& m : Received()) {
        if (m.type == msgRecvData) {
            order.push_back(m.id);
            carried[m.id] += m.payload.size();
        }
    }
    EXPECT_EQ(carried[1], 40000u);
    EXPECT_EQ(carried[2], 40000u);
    ASSERT_GE(order.size(), 4u);
    // While the link is the bottleneck the two sockets take turns.
    EXPECT_NE(order[0], order[1]);
    EXPECT_NE(order[1], order[2]);
}

TEST_F(SerialNetworkTest, SendFailureClosesAndTellsTheTerminal) {
    FakeLine& socket = ConnectedSocket(1);
    socket.failSend = true;
    // The failure only shows when the agent tries to send, so it takes a data message to bring it
    // out. The terminal did not ask for this closing and therefore has to be told.
    terminal.Queue(peer::SendData(1, Text("x")));
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgClosed);
    EXPECT_TRUE(socket.deleted);
}

TEST_F(SerialNetworkTest, SocketThatNeverTakesDataIsClosedPastTheBound) {
    FakeLine& socket = ConnectedSocket(1);
    // The socket stays connected but takes nothing, so what the terminal sends piles up in the
    // agent.
    socket.sendLimit = 0;
    const Bytes chunk(60000, 0x11);
    terminal.Queue(peer::SendData(1, chunk));
    terminal.Queue(peer::SendData(1, chunk));
    Exchange(2000);
    auto got = Received();
    // A single msgClosed means that the first 60000 bytes were kept and the second chunk broke the
    // bound. Had the first one closed the socket, the second would have been answered as data for
    // an unknown id, with another msgClosed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgClosed);
    EXPECT_TRUE(socket.deleted);
}

TEST_F(SerialNetworkTest, PeerClosingItsSocketIsReported) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    Exchange();
    FakeLine& socket = *net->requests[0].socket;
    socket.state = kConnectionConnected;
    socket.Feed(Text("bye"));
    // The far end has closed, but three bytes still wait. They must reach the terminal before
    // msgClosed, which makes three messages with the status in front.
    socket.failReceive = true;
    Exchange();
    auto got = Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].Text(), "bye");
    EXPECT_EQ(got[2].type, msgClosed);
}

TEST_F(SerialNetworkTest, MessageSplitOverFramesAndMessagesSharingAFrame) {
    OpenAndGreet();
    Bytes two = peer::Connect(1, 10, 0, 0, 1, 1);
    const Bytes second = peer::Connect(2, 10, 0, 0, 2, 2);
    two.insert(two.end(), second.begin(), second.end());
    terminal.Queue(two);  // 26 bytes: one frame, two messages
    Exchange();
    EXPECT_EQ(net->requests.size(), 2u);

    // With 7 bytes of length, type and id the message has 607 bytes, sent as 255 + 255 + 97. The
    // agent must collect them before the socket gets the data.
    const Bytes big = peer::SendData(2, Bytes(600, 0x77));  // three frames
    net->requests[1].socket->state = kConnectionConnected;
    terminal.Queue(big);
    Exchange();
    EXPECT_EQ(net->requests[1].socket->TakeOutput(), Bytes(600, 0x77));
}

TEST_F(SerialNetworkTest, TooShortBodyEndsThePumpCallAndTheNextCallGoesOn) {
    OpenAndGreet();
    // The length says 3, less than a type and an id need. A valid connect follows in the same
    // frame.
    Bytes stream = {0x00, 0x03, 0x01, 0x02, 0x03};
    const Bytes connect = peer::Connect(1, 10, 0, 0, 1, 1);
    stream.insert(stream.end(), connect.begin(), connect.end());
    // Feeds the frame directly and pumps by hand, because Exchange would run the pump again and
    // hide where the first call stopped.
    Com().Feed(peer::Data(1, stream));
    // The short body parses as no message, which ends the call just as an empty buffer would. The
    // connect stays buffered, and the second call handles it without new input.
    EXPECT_FALSE(Network().PumpSerialNetwork());
    EXPECT_TRUE(net->requests.empty());
    EXPECT_TRUE(Network().PumpSerialNetwork());
    EXPECT_EQ(net->requests.size(), 1u);
}

TEST_F(SerialNetworkTest, ShortConnectUsesZerosNotTheNextMessage) {
    OpenAndGreet();
    // This connect has only a type and an id. The close message right behind it must not be read
    // as its address and port, so both come out as zero.
    Bytes stream = peer::Message(msgConnect, 7);
    const Bytes close = peer::Close(9);
    stream.insert(stream.end(), close.begin(), close.end());
    terminal.Queue(stream);
    Exchange();
    ASSERT_EQ(net->requests.size(), 1u);
    EXPECT_EQ(net->requests[0].to.address, 0u);
    EXPECT_EQ(net->requests[0].to.port, 0);
}

TEST_F(SerialNetworkTest, SocketDataWhileTheLinkIsDownClosesTheSocket) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    Exchange();
    FakeLine& socket = *net->requests[0].socket;
    socket.state = kConnectionConnected;
    Network().PumpSerialNetwork();  // status 0 goes out and waits for its ACK
    Network().Link().DropLink();
    socket.Feed(Text("lost"));
    // The bytes read from the socket cannot be sent while the link is down. The socket is closed,
    // so its peer sees the connection end instead of a gap in the data.
    Network().PumpSerialNetwork();
    EXPECT_TRUE(socket.deleted);
}

TEST_F(SerialNetworkTest, FailingComPortIsVisibleToTheOwner) {
    OpenAndGreet();
    EXPECT_FALSE(Network().PortFailed());
    Com().failReceive = true;
    // The port's failure is noticed while pumping, so PortFailed() can only report it after this
    // call.
    Network().PumpSerialNetwork();
    EXPECT_TRUE(Network().PortFailed());
}

TEST_F(SerialNetworkTest, ClosingTheInterfaceClosesPortAndSockets) {
    OpenAndGreet();
    terminal.Queue(peer::Connect(1, 10, 0, 0, 1, 1));
    Exchange();
    // The terminal sent neither a close nor a reset here, so closing the interface must itself
    // release the port and the open socket.
    iface->Close();
    EXPECT_TRUE(rs232->line->deleted);
    EXPECT_TRUE(net->requests[0].socket->deleted);
    EXPECT_EQ(iface->State(), kNetworkNotBuilt);
}

struct CloseAllCase {
    const char* name;
    bool terminalAnswers;
};

// At the end of a working period every open tunnel is reported closed, and the link gets a
// bounded time to deliver the reports before the port goes.
TEST_F(SerialNetworkTest, ClosingAllTunnelsReportsEachBeforeThePortGoes) {
    const CloseAllCase cases[] = {{"terminal acknowledges", true}, {"terminal silent", false}};
    for (const CloseAllCase& c : cases) {
        SCOPED_TRACE(c.name);
        system.onSleep = nullptr;
        iface->Close();
        terminal = peer::Terminal();
        FakeLine& first = ConnectedSocket(4);
        terminal.Queue(peer::Listen(9, 8080));
        Exchange();
        FakeLine& listening = *net->requests.back().socket;
        ASSERT_EQ(Network().ProviderConnectionCount(), 2u);
        if (c.terminalAnswers) {
            system.onSleep = [this](uint32_t) {
                terminal.OnWire(Com().TakeOutput());
                Com().Feed(terminal.toAgent);
                terminal.toAgent.clear();
            };
        }
        const uint32_t before = system.now;
        Network().CloseAllTunnels();
        const uint32_t took = system.now - before;
        EXPECT_TRUE(first.deleted);
        EXPECT_TRUE(listening.deleted);
        EXPECT_EQ(Network().ProviderConnectionCount(), 0u);
        system.onSleep = nullptr;
        if (!c.terminalAnswers) {
            // The wait is bounded; what the link still holds then goes with the port.
            EXPECT_GE(took, TSerialNetwork::kCloseDeliveryMs);
            EXPECT_LE(took, TSerialNetwork::kCloseDeliveryMs + 10);
            continue;
        }
        EXPECT_LT(took, 100u);
        EXPECT_TRUE(Network().Link().Idle());
        std::vector<std::pair<int, uint32_t>> got;
        for (const peer::Msg& m : Received()) {
            got.emplace_back(m.type, m.id);
        }
        EXPECT_EQ(got, (std::vector<std::pair<int, uint32_t>>{{msgClosed, 4}, {msgClosed, 9}}));
    }
}

}  // namespace
