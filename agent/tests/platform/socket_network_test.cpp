/*
 * Runs the socket-based network and its connections against real TCP sockets on the loopback, with
 * the test playing the remote side through plain blocking sockets. A connection is polled: helpers
 * call State or Receive repeatedly until something changes or about two seconds pass, so a broken
 * connection fails a check instead of hanging the run. The fixture covers connecting, listening,
 * closing and descriptor failures. Later tests read the log files back, and the last group
 * substitutes the reported socket error to check which errors close a connection.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "agent/platform/posix_ethernet_connection.h"
#include "agent/platform/posix_ethernet_interface.h"
#include "agent/platform/posix_file_system.h"
#include "agent/platform/socket_connection.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1, first octet most significant

// The steady clock keeps deadlines and measured durations unaffected by changes of the wall clock.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Takes less than 1000 ms, because the whole pause goes into the nanosecond field, which must stay
// below one second; 5 ms becomes 5,000,000 ns.
void SleepMs(int ms) {
    timespec pause{0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(kLoopback);
    return address;
}

// Reads back the port the kernel picked when a socket was bound to port 0, converted from network
// to host order.
uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// A port held by a bound socket that does not listen: a connect to it is refused, and no
// other program can start listening on it meanwhile.
class RefusingPort {
  public:
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = LoopbackAddress(0);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // A copy would close the same descriptor a second time, possibly after the number had been
    // given to another socket.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    ~RefusingPort() { close(fd_); }
    uint16_t Port() const { return PortOf(fd_); }

  private:
    int fd_;
};

// A port on which nothing listens (bound once by the kernel's choice, then released).
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The port has to be read while the socket is open. As the socket never connected, closing it
    // leaves no waiting state behind and the port can be bound again at once.
    const uint16_t port = PortOf(fd);
    close(fd);
    return port;
}

// The peer's end, played by the test on 127.0.0.1.
class Peer {
  public:
    // Takes over the descriptor and closes it in the end; -1 stands for no descriptor.
    explicit Peer(int fd = -1) : fd_(fd) {}
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() { Close(); }

    static std::unique_ptr<Peer> Listening() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = LoopbackAddress(0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The kernel completes up to a few handshakes by itself once the socket listens, so a
        // client can be connected before Accept is called.
        EXPECT_EQ(listen(fd, 4), 0);
        return std::make_unique<Peer>(fd);
    }

    // A blocking client from source address `from` (any 127.x.y.z) to 127.0.0.1:port.
    static std::unique_ptr<Peer> ConnectTo(uint16_t port, uint32_t from = kLoopback) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(from);
        // The source port stays 0 for the kernel to choose; binding only fixes the address that
        // the accepting side will see as its peer.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
        sockaddr_in target = LoopbackAddress(port);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
        return std::make_unique<Peer>(fd);
    }

    std::unique_ptr<Peer> Accept() {
        pollfd request{fd_, POLLIN, 0};
        // Gives up after two seconds with null, so a client that never arrives fails the caller's
        // assertion instead of blocking in accept.
        if (poll(&request, 1, 2000) <= 0) {
            return nullptr;
        }
        return std::make_unique<Peer>(accept(fd_, nullptr, nullptr));
    }

    uint16_t Port() const { return PortOf(fd_); }
    int Fd() const { return fd_; }

    void Write(const std::string& bytes) {
        // One send must take the whole string, which holds for the few bytes the tests write.
        // MSG_NOSIGNAL turns a vanished peer into a failed check rather than a SIGPIPE.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Collects until n bytes came, the stream ended or failed, or two seconds passed. The result
    // can therefore be short or empty, and callers notice by comparing it.
    std::string Read(size_t n) {
        std::string got;
        const int64_t deadline = NowMs() + 2000;
        while (got.size() < n && NowMs() < deadline) {
            pollfd request{fd_, POLLIN, 0};
            // Waiting in 50 ms slices lets the loop look at its deadline again even when no data
            // comes.
            if (poll(&request, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t r = recv(fd_, buffer, sizeof buffer, 0);
                if (r <= 0) {
                    break;
                }
                got.append(buffer, static_cast<size_t>(r));
            }
        }
        return got;
    }

    // Closes with a reset instead of an orderly close.
    void Reset() {
        // Lingering switched on with a zero timeout makes close drop the connection with a RST
        // instead of the usual FIN.
        linger option{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        Close();
    }

    void Close() {
        // The check and the -1 below make a second Close do nothing, so the destructor can follow
        // an explicit Close or Reset.
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

// Asks State until it leaves `from`, for at most two seconds.
int32_t StateAfter(IConnection& connection, int32_t from) {
    int32_t state = connection.State();
    // 400 rounds of 5 ms make the two seconds. On timeout the result is still `from`, which the
    // caller's comparison then reports.
    for (int i = 0; i < 400 && state == from; ++i) {
        SleepMs(5);
        state = connection.State();
    }
    return state;
}

// Receives until n bytes came, a failure, or two seconds passed.
std::string ReceiveAll(IConnection& connection, size_t n, int32_t* last = nullptr) {
    std::string got;
    int32_t r = 0;
    // Only idle rounds sleep, so data that is already there is collected without delay. The result
    // can exceed n, since a Receive is offered the full buffer whatever is still wanted.
    for (int i = 0; i < 400 && got.size() < n; ++i) {
        uint8_t buffer[4096];
        r = connection.Receive(buffer, sizeof buffer);
        if (r < 0) {
            break;
        }
        if (r == 0) {
            SleepMs(5);
        }
        got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(r));
    }
    // Hands out the answer of the final Receive, which lets a test tell an orderly end (-2) from a
    // reset (-3) or from mere silence (0).
    if (last) {
        *last = r;
    }
    return got;
}

int32_t Send(IConnection& connection, const std::string& bytes) {
    return connection.Send(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int32_t>(bytes.size()));
}

// Sends 64 KiB pieces to a peer that never reads until Send takes nothing, and checks that
// no call waited: the answer must be 0, and every call returns promptly. (A blocking socket
// would hang in send for good; the bound is per call, so a slow machine or a logged hex dump
// of every piece does not count against it.)
void FillSendBuffer(IConnection& connection) {
    const std::string chunk(65536, 'x');
    int32_t r = 1;
    int calls = 0;
    int64_t longestCall = 0;
    // At most 2000 pieces of 65536 bytes, 125 MiB, are offered. A partly taken piece counts as
    // progress; only 0 or a failure ends the loop early.
    for (; calls < 2000 && r > 0; ++calls) {
        const int64_t start = NowMs();
        r = Send(connection, chunk);
        longestCall = std::max(longestCall, NowMs() - start);
    }
    // A positive value means the buffer never filled within the limit, a negative one that the
    // connection failed; neither passes.
    EXPECT_EQ(r, 0) << "after " << calls << " calls";
    EXPECT_LT(longestCall, 2000);
}

// Holds one network and, after Connected, both ends of a connection. Members are destroyed in
// reverse order, so the connections go before the network that made them; keep network_ declared
// first.
class SocketNetworkTest : public ::testing::Test {
  protected:
    std::unique_ptr<IConnection> ConnectTo(uint16_t port) {
        // The junk start value keeps an out parameter that Connect left untouched from passing for
        // a null answer.
        IConnection* connection = reinterpret_cast<IConnection*>(1);
        const TResult result = network_.Connect(TNetAddress{kLoopback, port}, connection);
        EXPECT_EQ(result.Code(), kResultSuccess);
        return std::unique_ptr<IConnection>(connection);
    }

    std::unique_ptr<IConnection> Listen(uint16_t port) {
        IConnection* connection = reinterpret_cast<IConnection*>(1);
        const TResult result = network_.Listen(port, connection);
        EXPECT_EQ(result.Code(), kResultSuccess);
        return std::unique_ptr<IConnection>(connection);
    }

    // An outgoing connection in state 2 and the peer's accepted end.
    void Connected() {
        // The order matters: the peer must listen before the connect, and our side must reach the
        // connected state before Accept picks up the other end. The assertions here return from
        // this helper only, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        listener_ = Peer::Listening();
        ours_ = ConnectTo(listener_->Port());
        ASSERT_TRUE(ours_);
        ASSERT_EQ(StateAfter(*ours_, kConnectionConnecting), kConnectionConnected);
        theirs_ = listener_->Accept();
        ASSERT_TRUE(theirs_);
    }

    TPosixEthernetInterface network_{nullptr};
    std::unique_ptr<Peer> listener_;
    std::unique_ptr<IConnection> ours_;
    std::unique_ptr<Peer> theirs_;
};

TEST_F(SocketNetworkTest, NetworkAnswersItsFixedSlots) {
    EXPECT_EQ(network_.State(), kNetworkUsable);
    EXPECT_EQ(network_.Open().Code(), kResultSuccess);
    EXPECT_EQ(network_.Reserved4().Code(), kResultSuccess);
    EXPECT_EQ(network_.Reserved5(1).Code(), kResultSuccess);
    EXPECT_EQ(network_.Reserved9(1).Code(), kResultNotSupported);
    uint32_t address = 5;
    EXPECT_EQ(network_.LocalAddress(0, address).Code(), kResultNotSupported);
}

TEST_F(SocketNetworkTest, RefusedConnectFailsThroughTheSocketError) {
    const RefusingPort refusing;
    const uint16_t port = refusing.Port();
    IConnection* raw = nullptr;
    const TResult result = network_.Connect(TNetAddress{kLoopback, port}, raw);
    std::unique_ptr<IConnection> connection(raw);
    // Connect reports success although the port refuses, because it only starts the attempt. The
    // refusal comes out later, when State is asked, with the errno value as the cause.
    ASSERT_EQ(result.Code(), kResultSuccess);
    ASSERT_TRUE(connection);
    EXPECT_EQ(StateAfter(*connection, kConnectionConnecting), kConnectionClosed);
    EXPECT_EQ(connection->LastResult().Code(), kResultConnectFailed);
    EXPECT_EQ(connection->LastResult().Cause().Code(), ECONNREFUSED);
    uint8_t byte = 0;
    // Receiving on the failed connection must answer with a failure and leave the state closed.
    EXPECT_LT(connection->Receive(&byte, 1), 0);
    EXPECT_EQ(connection->State(), kConnectionClosed);
}

TEST_F(SocketNetworkTest, EchoRoundTrip) {
    ASSERT_NO_FATAL_FAILURE(Connected());
    // The outgoing connection answers 0 here; the peer's address is reported on the accepting
    // side, as the listen test checks.
    EXPECT_EQ(ours_->RemoteAddress(), 0u);
    EXPECT_EQ(Send(*ours_, "hello, terminal"), 15);
    const std::string got = theirs_->Read(15);
    EXPECT_EQ(got, "hello, terminal");
    theirs_->Write(got);
    EXPECT_EQ(ReceiveAll(*ours_, 15), "hello, terminal");
    EXPECT_EQ(ours_->State(), kConnectionConnected);
    EXPECT_EQ(ours_->LastResult().Code(), kResultSuccess);
}

TEST_F(SocketNetworkTest, IdleReceiveAnswersNothingAndStaysConnected) {
    ASSERT_NO_FATAL_FAILURE(Connected());
    uint8_t buffer[16];
    EXPECT_EQ(ours_->Receive(buffer, sizeof buffer), 0);
    // On a stream socket, recv answers 0 for a zero-length read and also when the peer has closed,
    // so an empty buffer must not be mistaken for the end of the connection.
    EXPECT_EQ(ours_->Receive(buffer, 0), 0);
    EXPECT_EQ(ours_->State(), kConnectionConnected);
}

TEST_F(SocketNetworkTest, PeerCloseEndsTheConnection) {
    ASSERT_NO_FATAL_FAILURE(Connected());
    theirs_->Write("bye");
    theirs_->Close();
    int32_t last = 0;
    // Asking for 100 bytes when only 3 were sent keeps the loop receiving past the data until the
    // close shows up as -2. The bytes sent before the close must still be delivered.
    EXPECT_EQ(ReceiveAll(*ours_, 100, &last), "bye");
    EXPECT_EQ(last, -2);
    EXPECT_EQ(ours_->State(), kConnectionClosed);
    EXPECT_EQ(ours_->LastResult().Code(), kResultConnectionClosed);
}

TEST_F(SocketNetworkTest, PeerResetFailsWithTheSocketError) {
    ASSERT_NO_FATAL_FAILURE(Connected());
    theirs_->Reset();
    int32_t last = 0;
    ReceiveAll(*ours_, 100, &last);
    // A reset answers -3 and keeps ECONNRESET as its cause, unlike the orderly close with its -2
    // and connection-closed result.
    EXPECT_EQ(last, -3);
    EXPECT_EQ(ours_->State(), kConnectionClosed);
    EXPECT_EQ(ours_->LastResult().Code(), kResultTransferFailed);
    EXPECT_EQ(ours_->LastResult().Cause().Code(), ECONNRESET);
}

// Without MSG_NOSIGNAL the second send would end the process with SIGPIPE.
TEST_F(SocketNetworkTest, SendAfterThePeerLeftFailsWithoutASignal) {
    ASSERT_NO_FATAL_FAILURE(Connected());
    theirs_->Close();
    int32_t r = 0;
    // The kernel may still accept the first send after the peer closed; the reset it provokes
    // makes a later one fail. The short pauses give that reset time to arrive.
    for (int i = 0; i < 100 && r >= 0; ++i) {
        r = Send(*ours_, "data");
        SleepMs(2);
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(ours_->State(), kConnectionClosed);
    EXPECT_EQ(ours_->LastResult().Code(), kResultTransferFailed);
}

TEST_F(SocketNetworkTest, FullSendBufferTakesNothingAndLogsNothing) {
    // Declared before the network and the connection, the directory and file system outlive both,
    // so the log can be written until the connection is gone.
    TempDirectory dir;
    TPosixFileSystem logs = TPosixFileSystem::RootedAt(dir.Path());
    TPosixEthernetInterface network(&logs);
    auto listener = Peer::Listening();
    IConnection* raw = nullptr;
    ASSERT_EQ(network.Connect(TNetAddress{kLoopback, listener->Port()}, raw).Code(), 0);
    std::unique_ptr<IConnection> ours(raw);
    ASSERT_EQ(StateAfter(*ours, kConnectionConnecting), kConnectionConnected);
    auto theirs = listener->Accept();  // never reads
    ASSERT_TRUE(theirs);
    FillSendBuffer(*ours);
    const std::string logName = dynamic_cast<TSocketConnection&>(*ours).LogFileName();
    const uint32_t logSize = logs.FileSize(logName);
    // The pieces that were taken have been logged by now, which makes the unchanged size below
    // meaningful: a send that takes nothing must add no record.
    EXPECT_GT(logSize, 0u);
    EXPECT_EQ(Send(*ours, std::string(100, 'z')), 0);
    EXPECT_EQ(logs.FileSize(logName), logSize);
    EXPECT_EQ(ours->State(), kConnectionConnected);
}

TEST_F(SocketNetworkTest, ListenAcceptsAClientAndKeepsItsOctetOrder) {
    const uint16_t port = FreePort();
    auto waiting = Listen(port);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->State(), kConnectionListening);
    uint8_t byte = 0;
    // While waiting for a client, both directions answer 0, meaning nothing yet, and not a
    // failure.
    EXPECT_EQ(waiting->Receive(&byte, 1), 0);
    EXPECT_EQ(waiting->Send(&byte, 1), 0);
    auto client = Peer::ConnectTo(port, 0x7F010203);  // 127.1.2.3
    ASSERT_EQ(StateAfter(*waiting, kConnectionListening), kConnectionConnected);
    // The octets as they lie in memory: 127 is the least significant byte.
    EXPECT_EQ(waiting->RemoteAddress(), 0x0302017Fu);
    client->Write("ping");
    EXPECT_EQ(ReceiveAll(*waiting, 4), "ping");
    EXPECT_EQ(Send(*waiting, "pong"), 4);
    EXPECT_EQ(client->Read(4), "pong");
}

// A blocking accepted socket would stall the agent's only thread on a full buffer.
TEST_F(SocketNetworkTest, AcceptedSocketDoesNotBlock) {
    const uint16_t port = FreePort();
    auto waiting = Listen(port);
    auto client = Peer::ConnectTo(port);
    ASSERT_EQ(StateAfter(*waiting, kConnectionListening), kConnectionConnected);
    FillSendBuffer(*waiting);
}

TEST_F(SocketNetworkTest, TwoListensShareThePortAndTheFirstToAskTakesTheClient) {
    const uint16_t port = FreePort();
    auto first = Listen(port);
    auto second = Listen(port);
    ASSERT_TRUE(first && second);
    // Both connections wait on a single listening socket that the network keeps for the port.
    EXPECT_EQ(network_.ListeningSocketCount(), 1u);
    auto client = Peer::ConnectTo(port);
    // Only the second connection is asked, so it accepts the client. The first then finds the
    // queue empty and goes on listening until another client comes.
    ASSERT_EQ(StateAfter(*second, kConnectionListening), kConnectionConnected);
    EXPECT_EQ(first->State(), kConnectionListening);
    auto another = Peer::ConnectTo(port);
    EXPECT_EQ(StateAfter(*first, kConnectionListening), kConnectionConnected);
}

TEST_F(SocketNetworkTest, PortHeldElsewhereCannotBeListenedOn) {
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Holding the port on all local addresses makes the later bind conflict whichever local
    // address it uses.
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    IConnection* connection = reinterpret_cast<IConnection*>(1);
    const TResult result = network_.Listen(PortOf(holder), connection);
    // The holder may be closed only after Listen was tried, as its open socket is what makes the
    // port unavailable.
    close(holder);
    EXPECT_EQ(result.Code(), kResultListenFailed);
    // A failed Listen must overwrite the junk pointer with null and leave no socket counted for
    // the port.
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(network_.ListeningSocketCount(), 0u);
}

TEST_F(SocketNetworkTest, DeletedListeningConnectionLeavesThePortToTheNextListen) {
    const uint16_t port = FreePort();
    // The connection is deleted at once, yet the client below can still connect, because the
    // listening socket belongs to the network and not to the connection.
    Listen(port).reset();
    auto client = Peer::ConnectTo(port);  // waits in the backlog
    auto next = Listen(port);
    ASSERT_EQ(StateAfter(*next, kConnectionListening), kConnectionConnected);
    client->Write("queued");
    EXPECT_EQ(ReceiveAll(*next, 6), "queued");
}

// A connection that accepted closes its own socket only; the port keeps listening.
TEST_F(SocketNetworkTest, ClosingAnAcceptedConnectionKeepsThePortListening) {
    const uint16_t port = FreePort();
    auto first = Listen(port);
    auto client = Peer::ConnectTo(port);
    ASSERT_EQ(StateAfter(*first, kConnectionListening), kConnectionConnected);
    first.reset();
    EXPECT_EQ(client->Read(1), "");  // closed by us
    // This Listen must reach a working socket on the same port after the accepted connection is
    // gone.
    auto second = Listen(port);
    auto another = Peer::ConnectTo(port);
    EXPECT_EQ(StateAfter(*second, kConnectionListening), kConnectionConnected);
}

// The descriptor a connection was made with, read back from its log name.
int SocketOf(IConnection& connection) {
    const std::string name = dynamic_cast<TSocketConnection&>(connection).LogFileName();
    // The name is "sock", ten digits and ".txt", so the digits start at index 4:
    // "sock0000000007.txt" gives 7.
    return std::stoi(name.substr(4, 10));
}

// A waiting connection that sees the listening socket fail closes nothing when deleted; the
// next Listen on the port replaces the failed socket.
TEST_F(SocketNetworkTest, FailedListeningSocketIsReplacedNotClosedByAConnection) {
    const uint16_t port = FreePort();
    auto first = Listen(port);
    auto second = Listen(port);
    const int shared = SocketOf(*first);
    // shutdown stops the socket from listening but leaves its descriptor open, so the failure can
    // be seen while the number stays valid.
    ASSERT_EQ(shutdown(shared, SHUT_RDWR), 0);
    EXPECT_EQ(first->State(), kConnectionClosed);
    EXPECT_EQ(first->LastResult().Code(), kResultConnectionClosed);
    // Closed, it neither polls nor reads the listening socket again: the failure stays 20003.
    uint8_t byte = 0;
    EXPECT_EQ(first->Receive(&byte, 1), -1);
    EXPECT_EQ(first->Send(&byte, 1), -1);
    EXPECT_EQ(first->LastResult().Code(), kResultConnectionClosed);
    first.reset();
    // F_GETFD answers -1 for a closed descriptor. Getting exactly FD_CLOEXEC shows that the socket
    // survived the deletion and is not inherited across exec.
    EXPECT_EQ(fcntl(shared, F_GETFD), 0 | FD_CLOEXEC) << "the shared socket stays open";
    auto third = Listen(port);
    EXPECT_EQ(network_.ListeningSocketCount(), 1u);
    // The second connection stays tied to the failed socket and closes when asked; it does not
    // move over to the replacement.
    EXPECT_EQ(second->State(), kConnectionClosed);
    auto client = Peer::ConnectTo(port);
    EXPECT_EQ(StateAfter(*third, kConnectionListening), kConnectionConnected);
}

TEST_F(SocketNetworkTest, CloseReleasesListeningSockets) {
    const uint16_t port = FreePort();
    auto waiting = Listen(port);
    network_.Close();
    EXPECT_EQ(network_.ListeningSocketCount(), 0u);
    // A connection still waiting fails instead of polling a released descriptor.
    EXPECT_EQ(waiting->State(), kConnectionClosed);
    EXPECT_EQ(waiting->LastResult().Code(), kResultConnectionClosed);
    uint8_t byte = 0;
    EXPECT_EQ(waiting->Receive(&byte, 1), -1);
    // The port is free again.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(port);
    // The probe sets no address reuse, so this bind would fail if a listening socket still held
    // the port. It is closed again before the next Listen needs the port.
    EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(probe);
    waiting.reset();
    ASSERT_EQ(network_.Open().Code(), kResultSuccess);
    auto again = Listen(port);
    auto client = Peer::ConnectTo(port);
    EXPECT_EQ(StateAfter(*again, kConnectionListening), kConnectionConnected);
}

// select() could not hold these descriptors; poll can.
TEST_F(SocketNetworkTest, WorksOnDescriptorsAbove1024) {
    // A soft limit of 1024 descriptors is common; raise it as far as the hard limit allows.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 2048) {
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? 2048 : std::min<rlim_t>(2048, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int> filler;
    for (int i = 0; i < 1100; ++i) {
        // The kernel hands out the lowest free number, so once a filler reaches 1024 every number
        // below is taken and the sockets opened later lie above it too.
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            break;
        }
        filler.push_back(fd);
    }
    // The hard limit may forbid that many descriptors. The test then gives back what it opened and
    // skips, as it could prove nothing.
    if (filler.empty() || filler.back() < 1024) {
        for (int fd : filler) close(fd);
        GTEST_SKIP() << "cannot open enough descriptors";
    }
    ASSERT_NO_FATAL_FAILURE(Connected());
    EXPECT_EQ(Send(*ours_, "high"), 4);
    EXPECT_EQ(theirs_->Read(4), "high");
    theirs_->Write("fd");
    EXPECT_EQ(ReceiveAll(*ours_, 2), "fd");
    ours_.reset();
    theirs_.reset();
    for (int fd : filler) close(fd);
    // The limit belongs to the whole process, so the old one is put back for the tests that
    // follow.
    setrlimit(RLIMIT_NOFILE, &saved);
}

// A descriptor that is no longer open (POLLNVAL) is an exception, not a quiet socket: the
// connection closes instead of answering "nothing yet" for ever.
TEST_F(SocketNetworkTest, InvalidDescriptorIsAnException) {
    ASSERT_NO_FATAL_FAILURE(Connected());
    const int fd = SocketOf(*ours_);
    // Closes the descriptor behind the connection's back; the connection still holds the number
    // and finds out at its next poll.
    ASSERT_EQ(close(fd), 0);
    EXPECT_EQ(ours_->State(), kConnectionClosed);
    EXPECT_EQ(ours_->LastResult().Code(), kResultConnectionClosed);
    uint8_t byte = 0;
    EXPECT_EQ(ours_->Receive(&byte, 1), -1);
    EXPECT_EQ(ours_->Send(&byte, 1), -1);
    // Put something at the number again, for the connection's own close.
    const int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(placeholder, 0);
    // open may already have returned the number that was just freed; closing it then would empty
    // the slot again, so only a different number is duplicated and closed.
    if (placeholder != fd) {
        ASSERT_EQ(dup2(placeholder, fd), fd);
        close(placeholder);
    }
}

TEST_F(SocketNetworkTest, AcceptedConnectionLogsThePeerAddress) {
    TempDirectory dir;
    TPosixFileSystem logs = TPosixFileSystem::RootedAt(dir.Path());
    TPosixEthernetInterface network(&logs);
    const uint16_t port = FreePort();
    IConnection* raw = nullptr;
    ASSERT_EQ(network.Listen(port, raw).Code(), kResultSuccess);
    std::unique_ptr<IConnection> waiting(raw);
    const std::string logName = dynamic_cast<TSocketConnection*>(raw)->LogFileName();
    EXPECT_EQ(logName.size(), std::string("sock0000000000.txt").size());
    // rfind with position 0 tests for a prefix. Five leading zeros leave five digits, enough for
    // descriptors up to 99999.
    EXPECT_EQ(logName.rfind("sock00000", 0), 0u);
    auto client = Peer::ConnectTo(port);
    ASSERT_EQ(StateAfter(*waiting, kConnectionListening), kConnectionConnected);
    // Deleting the connection writes the closing record, so the log is read only afterwards.
    waiting.reset();
    const std::string log = dir.ReadFile(logName);
    EXPECT_NE(log.find(" Connected 127.0.0.1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Disconnected\r\n\r\n"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST(SocketNetworkLogTest, RefusedConnectLogsAnErrorAndNoConnection) {
    TempDirectory dir;
    TPosixFileSystem logs = TPosixFileSystem::RootedAt(dir.Path());
    TPosixEthernetInterface network(&logs);
    IConnection* raw = nullptr;
    const RefusingPort refusing;
    ASSERT_EQ(network.Connect(TNetAddress{kLoopback, refusing.Port()}, raw).Code(), kResultSuccess);
    std::unique_ptr<IConnection> connection(raw);
    const std::string logName = dynamic_cast<TSocketConnection&>(*connection).LogFileName();
    ASSERT_EQ(StateAfter(*connection, kConnectionConnecting), kConnectionClosed);
    connection.reset();
    const std::string log = dir.ReadFile(logName);
    EXPECT_NE(log.find(" Error \r\n"), std::string::npos) << log;
    // The search is case-sensitive: "Disconnected" has a small c and does not match, so only a
    // record of an established connection would fail this.
    EXPECT_EQ(log.find("Connected"), std::string::npos) << log;
    EXPECT_NE(log.find(" Disconnected\r\n\r\n"), std::string::npos) << log;
}

}  // namespace

namespace {

// A connection whose failed send or recv reports the error the test names.
class ScriptedErrorConnection : public TPosixEthernetConnection {
  public:
    using TPosixEthernetConnection::TPosixEthernetConnection;
    // The transfer really fails in the kernel; only the error reported for it is replaced, which
    // leaves the connection's own handling under test.
    int32_t SocketError() override { return error; }

    // Static because the network creates the connection itself, so the test has no object to set
    // it on beforehand. It keeps its value between cases, and each case sets it anew.
    static inline int error = 0;
};

// Overrides the creation step so that Connect yields connections with the scripted error while the
// rest of the network runs unchanged.
class ScriptedErrorNetwork : public TPosixEthernetInterface {
  public:
    ScriptedErrorNetwork() : TPosixEthernetInterface(nullptr) {}
    IConnection* MakeConnection(int socket, TListeningSocketPtr listener,
                                const std::string& logName, IFileSystem* logFileSystem) override {
        return new ScriptedErrorConnection(socket, std::move(listener), logName, logFileSystem);
    }
};

// One row of the table: which direction to try, the error to report, and the answer and state that
// must follow.
struct TransferErrorCase {
    const char* name;
    bool sending;
    int error;
    int32_t answer;
    int32_t state;
};

class SocketTransferErrorTest : public ::testing::TestWithParam<TransferErrorCase> {};

// Errors are told apart by their symbols: "try again" and "interrupted" take nothing and
// keep the connection; anything else closes it with the error as cause.
TEST_P(SocketTransferErrorTest, OnlyRealFailuresClose) {
    const TransferErrorCase& row = GetParam();
    ScriptedErrorConnection::error = row.error;
    ScriptedErrorNetwork network;
    auto listener = Peer::Listening();
    IConnection* raw = nullptr;
    ASSERT_EQ(network.Connect(TNetAddress{kLoopback, listener->Port()}, raw).Code(), 0);
    std::unique_ptr<IConnection> ours(raw);
    ASSERT_EQ(StateAfter(*ours, kConnectionConnecting), kConnectionConnected);
    auto theirs = listener->Accept();
    ASSERT_TRUE(theirs);
    // The peer's reset makes the next send or recv fail for real.
    theirs->Reset();
    pollfd reset{SocketOf(*ours), POLLIN, 0};
    // Waits until the reset has arrived; without this the transfer could run too early and find a
    // healthy connection. Polling does not consume the pending error.
    ASSERT_EQ(poll(&reset, 1, 2000), 1);
    uint8_t byte = 'x';
    // A real failure answers -3 when receiving and -1 when sending; the two harmless errors answer
    // 0 in both directions.
    const int32_t answer = row.sending ? ours->Send(&byte, 1) : ours->Receive(&byte, 1);
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(ours->State(), row.state);
    if (row.state == kConnectionClosed) {
        EXPECT_EQ(ours->LastResult().Code(), kResultTransferFailed);
        EXPECT_EQ(ours->LastResult().Cause().Code(), row.error);
    } else {
        // An ignored error must leave no trace in the last result either.
        EXPECT_TRUE(ours->LastResult().Ok());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SocketTransferErrorTest,
    ::testing::Values(TransferErrorCase{"recv_again", false, EAGAIN, 0, kConnectionConnected},
                      TransferErrorCase{"recv_interrupted", false, EINTR, 0, kConnectionConnected},
                      TransferErrorCase{"recv_reset", false, ECONNRESET, -3, kConnectionClosed},
                      TransferErrorCase{"send_again", true, EAGAIN, 0, kConnectionConnected},
                      TransferErrorCase{"send_interrupted", true, EINTR, 0, kConnectionConnected},
                      TransferErrorCase{"send_broken_pipe", true, EPIPE, -1, kConnectionClosed}),
    [](const ::testing::TestParamInfo<TransferErrorCase>& info) {
        // Names each case after its row, giving for example OnlyRealFailuresClose/recv_again; the
        // names must be unique within the suite.
        return std::string(info.param.name);
    });

}  // namespace
