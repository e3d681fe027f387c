// The real agent executable as a process: its COM port is a pseudo-terminal whose master the
// test drives as the terminal, its network is 127.0.0.1.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "agent/tests/network/support/terminal_peer.h"
#include "agent/tests/program/support/agent_sandbox.h"
#include "agent/tests/program/support/echo_server.h"
#include "agent/tests/program/support/pty_terminal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The exact bytes the agent must send first each time it opens its port; they are compared as raw
// bytes, framing included.
const Bytes kResetFrame = {0xC0, 0x41, 0x01, 0x07, 0x00, 0x05, 0x09,
                           0x00, 0x00, 0x00, 0x00, 0x3B, 0x20, 0xC0};

constexpr int kMsgAccepted = 3, kMsgStatus = 4, kMsgClosed = 5, kMsgRecvData = 7, kMsgReset = 9;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string Agent() {
    // PROJECT_BINARY_DIR comes from the build, and the agent must already have been built there.
    return std::string(PROJECT_BINARY_DIR) + "/agent/agent";
}

// Makes the condition that WaitFor applies to messages. Both values are captured by copy, so it
// stays valid after this function returns.
auto Is(int type, uint32_t id) {
    return [type, id](const peer::Msg& m) { return m.type == type && m.id == id; };
}

// Reads data messages of connection id until `count` bytes arrived.
Bytes Collect(PtyTerminal& terminal, uint32_t id, size_t count, int timeoutMs) {
    Bytes got;
    const long long until = NowMs() + timeoutMs;
    while (got.size() < count && NowMs() < until) {
        // The time left is worked out anew for each message, so that many small messages cannot
        // stretch the wait beyond timeoutMs in total.
        auto m = terminal.WaitFor(Is(kMsgRecvData, id), static_cast<int>(until - NowMs()));
        // On a timeout the bytes so far are returned, and the caller's comparison then shows what
        // is absent.
        if (!m) {
            break;
        }
        // A data message carries at most 4096 bytes, so the 20000 bytes of the echo test need at
        // least five.
        EXPECT_LE(m->payload.size(), 4096u);
        // Whole messages are appended, so the result can exceed count; surplus bytes then fail the
        // comparison instead of being dropped.
        got.insert(got.end(), m->payload.begin(), m->payload.end());
    }
    return got;
}

// Whether something holds 127.0.0.1:port (a bind of our own is refused).
bool LoopbackPortInUse(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only EADDRINUSE counts, so a bind that fails for another reason is not taken for a port in
    // use.
    const bool inUse =
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    close(fd);
    return inUse;
}

// The comparison starts at the first byte on the wire, so nothing may precede the reset. An ASSERT
// that fails here leaves only this function, not the calling test.
void ExpectResetFirst(PtyTerminal& terminal) {
    ASSERT_TRUE(terminal.WaitFor(Is(kMsgReset, 0), 5000)) << "no reset from the agent";
    ASSERT_GE(terminal.wire.size(), kResetFrame.size());
    EXPECT_EQ(Bytes(terminal.wire.begin(), terminal.wire.begin() + kResetFrame.size()),
              kResetFrame);
    // Before the agent opened the port the master read as hung up; from now on it is open.
    terminal.hungUp = false;
}

TEST(AgentEndToEnd, ConsoleRunCarriesConnectionsAndStopsOnAKey) {
    AgentSandbox sandbox(Agent());
    sandbox.Configure(1);
    EchoServer echo;
    sandbox.Start({"/run"}, {}, true);
    PtyTerminal terminal(sandbox.ComMaster());
    ExpectResetFirst(terminal);

    // An outgoing connection to the echo server, with data both ways.
    terminal.Send(peer::Connect(1, 127, 0, 0, 1, echo.Port()));
    auto status = terminal.WaitFor(Is(kMsgStatus, 1), 5000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->U32(0), 0u);
    Bytes data(20000);
    for (size_t i = 0; i < data.size(); ++i) {
        // i * 31 alone would repeat every 256 bytes; adding i >> 8 shifts each block, so byte 0 is
        // 0 and byte 256 is 1. Lost or swapped blocks therefore show.
        data[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    }
    // 0xC0 stands at both ends of kResetFrame, so as data it must not be taken for the end of a
    // frame; 0xDB is sent right after it.
    data[5] = 0xC0;
    data[6] = 0xDB;
    terminal.Send(peer::SendData(1, Bytes(data.begin(), data.begin() + 10000)));
    terminal.Send(peer::SendData(1, Bytes(data.begin() + 10000, data.end())));
    // The echo may be cut differently from the two messages sent, so only the joined bytes are
    // compared.
    EXPECT_EQ(Collect(terminal, 1, data.size(), 20000), data);

    // A listening port that accepts a local client.
    const uint16_t listenPort = UnusedLoopbackPort();
    terminal.Send(peer::Listen(2, listenPort));
    int client = -1;
    for (const long long until = NowMs() + 5000; client < 0 && NowMs() < until;) {
        terminal.Pump(50);  // until the agent listens
        client = ConnectLoopback(listenPort);
    }
    ASSERT_GE(client, 0);
    auto accepted = terminal.WaitFor(Is(kMsgAccepted, 2), 5000);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->payload, (Bytes{0x01, 0x00, 0x00, 0x7F, 0x00, 0x00}));
    ASSERT_EQ(send(client, "from client", 11, 0), 11);
    EXPECT_EQ(Collect(terminal, 2, 11, 5000), Text("from client"));
    terminal.Send(peer::SendData(2, Text("to client")));
    std::string reply;
    // TCP may deliver the nine bytes of the reply in pieces. The receive does not block, so Pump
    // can keep serving the terminal between attempts.
    for (const long long until = NowMs() + 5000; reply.size() < 9 && NowMs() < until;) {
        terminal.Pump(20);
        char piece[32];
        const ssize_t n = recv(client, piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) {
            reply.append(piece, static_cast<size_t>(n));
        }
    }
    EXPECT_EQ(reply, "to client");
    close(client);
    EXPECT_TRUE(terminal.WaitFor(Is(kMsgClosed, 2), 5000)) << "the client's close is reported";

    // A refused connection is reported closed, never with a success status.
    terminal.Send(peer::Connect(3, 127, 0, 0, 1, UnusedLoopbackPort()));
    EXPECT_TRUE(terminal.WaitFor(Is(kMsgClosed, 3), 5000));
    EXPECT_FALSE(terminal.WaitFor(Is(kMsgStatus, 3), 10));

    sandbox.PressKey();
    EXPECT_TRUE(terminal.WaitForHangUp(2000)) << "the port is closed soon after the key";
    // Taken once the port has hung up, so the limit of 8 seconds covers the rest of the shutdown.
    // Wait allows 9, so that an exit slightly too late fails on its time and not for lack of an
    // exit code.
    const long long pressed = NowMs();
    EXPECT_EQ(sandbox.Wait(9000), 0);
    EXPECT_LT(NowMs() - pressed, 8000);
    EXPECT_NE(sandbox.Output().find("\nRunning on COM3. Press any key to stop.\n\n"),
              std::string::npos);
}

TEST(AgentEndToEnd, InterruptEndsAConsoleRunAndRestoresTheConsole) {
    AgentSandbox sandbox(Agent());
    sandbox.Configure(1);
    sandbox.Start({"run"}, {}, true);
    PtyTerminal terminal(sandbox.ComMaster());
    ExpectResetFirst(terminal);
    // The reset frame does not tell whether the console has been switched yet, so the agent gets a
    // little time while the terminal is still being read.
    terminal.Pump(300);
    EXPECT_EQ(sandbox.ConsoleLocalFlags() & (ICANON | ECHO), 0u) << "keys are read one by one";
    sandbox.Signal(SIGINT);
    EXPECT_TRUE(terminal.WaitForHangUp(2000));
    EXPECT_EQ(sandbox.Wait(9000), 0);
    // Both flags must be set again after the exit, or the shell would be left without line editing
    // and echo.
    EXPECT_EQ(sandbox.ConsoleLocalFlags() & (ICANON | ECHO), unsigned{ICANON | ECHO});
}

TEST(AgentEndToEnd, ServiceFollowsEnabledAndStopsOnSigterm) {
    AgentSandbox sandbox(Agent());
    sandbox.Configure(1);
    // systemd sets INVOCATION_ID for the services it starts. With no argument and this variable
    // present the agent runs as a service; without the variable, the same call ends without
    // output.
    sandbox.Start({}, {{"INVOCATION_ID", "e2e"}}, false);
    PtyTerminal terminal(sandbox.ComMaster());
    ExpectResetFirst(terminal);
    // A listening port still open when the working period ends.
    const uint16_t listenPort = UnusedLoopbackPort();
    terminal.Send(peer::Listen(1, listenPort));
    bool listening = false;
    for (const long long until = NowMs() + 5000; !listening && NowMs() < until;) {
        terminal.Pump(50);
        // Probes with bind and not with connect, so that the agent gets no client it would have to
        // report.
        listening = LoopbackPortInUse(listenPort);
    }
    EXPECT_TRUE(listening);
    // And a connected one, whose peer must see it closed.
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
    terminal.Send(peer::Connect(2, 127, 0, 0, 1, ntohs(address.sin_port)));
    int peerSocket = -1;
    for (const long long until = NowMs() + 5000; peerSocket < 0 && NowMs() < until;) {
        terminal.Pump(50);
        peerSocket = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ASSERT_GE(peerSocket, 0);
    EXPECT_TRUE(terminal.WaitFor(Is(kMsgStatus, 2), 5000));

    // Only the settings change here; the running agent gets no signal and has to notice by itself.
    sandbox.Configure(0);
    const long long disabled = NowMs();
    EXPECT_TRUE(terminal.WaitForHangUp(7000));
    EXPECT_LT(NowMs() - disabled, 7000) << "Enabled=0 closes the port within about 5 s";
    EXPECT_FALSE(LoopbackPortInUse(listenPort)) << "and the sockets with it";
    // The sockets are closed just after the port.
    pollfd closing{peerSocket, POLLIN, 0};
    EXPECT_EQ(poll(&closing, 1, 2000), 1);
    char byte = 0;
    // A receive of 0 bytes means an orderly end of the connection; a reset would give -1.
    EXPECT_EQ(recv(peerSocket, &byte, 1, MSG_DONTWAIT), 0) << "the connection's peer sees the end";
    close(peerSocket);
    close(server);

    // The same process must open the port again, as nothing is started anew: disabling ends the
    // working period, not the service.
    sandbox.Configure(1);
    terminal.hungUp = false;
    // Emptied so that the first bytes after the reopening, and not those of the first run, are
    // compared with the reset frame.
    terminal.wire.clear();
    EXPECT_TRUE(terminal.WaitFor(Is(kMsgReset, 0), 12000)) << "enabled again, the port reopens";
    ASSERT_GE(terminal.wire.size(), kResetFrame.size());
    EXPECT_EQ(Bytes(terminal.wire.begin(), terminal.wire.begin() + kResetFrame.size()),
              kResetFrame);

    sandbox.Signal(SIGTERM);
    EXPECT_TRUE(terminal.WaitForHangUp(2000));
    // An exit code of 0 shows that the agent handled SIGTERM and ended by itself instead of being
    // killed by it.
    EXPECT_EQ(sandbox.Wait(9000), 0);
    EXPECT_EQ(sandbox.Output(), "") << "the service writes nothing";
}

}  // namespace
