// The requester side: a program on this PC opening connections through a device on the
// serial line, which here is the independent peer playing the provider.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/network/loopback_connection.h"
#include "agent/network/serial_network.h"
#include "agent/network/serial_network_interface.h"
#include "agent/network/serial_out_connection.h"
#include "agent/tests/network/support/fake_devices.h"
#include "agent/tests/network/support/fake_system.h"
#include "agent/tests/network/support/terminal_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes U32(uint32_t v) {
    Bytes out;
    peer::PutU32(out, v);
    return out;
}

// The maker sets rs232 only when the device layer first creates the serial device, so it stays
// null until then. The sleep hook gives the provider its turn inside calls where the agent waits
// and the test cannot step in.
class RequesterTest : public testing::Test {
  protected:
    RequesterTest() {
        system.Layer().SetMaker(kDeviceRS232,
                                [this](int32_t) { return rs232 = new FakeRS232Interface(); });
        // The far end answers whenever the agent's side waits.
        system.onSleep = [this](uint32_t) { Exchange(); };
        iface = std::make_unique<TSerialNetworkInterface>(7, &system);
    }

    // One round trip: what the agent wrote goes to the provider, and the provider's frames come
    // back. Clearing toAgent keeps the same bytes from being fed twice, and without an open line
    // the round does nothing.
    void Exchange() {
        if (rs232 == nullptr || !rs232->line) {
            return;
        }
        provider.OnWire(rs232->line->TakeOutput());
        rs232->line->Feed(provider.toAgent);
        provider.toAgent.clear();
    }
    // Messages the provider received since the last call, the reset excluded.
    std::vector<peer::Msg> Received() {
        // Picks up what the agent wrote just before the call, so a test can send and check without
        // an Exchange of its own.
        Exchange();
        std::vector<peer::Msg> got;
        for (const auto& m : provider.received.messages) {
            if (m.type != msgReset) {
                got.push_back(m);
            }
        }
        provider.received.messages.clear();
        return got;
    }
    // Sends a provider message and lets the connection see it.
    void Answer(const Bytes& message, IConnection& connection) {
        provider.Queue(message);
        // Exchange only moves bytes, so the State() call is what makes the agent's side process
        // them here. Several rounds are needed because frames and their acknowledgements cross in
        // separate trips.
        for (int i = 0; i < 10; ++i) {
            Exchange();
            connection.State();
        }
    }

    // Declared before iface, which was given its address: members are destroyed in reverse order,
    // so the interface goes while the system still exists.
    FakeSystem system;
    FakeRS232Interface* rs232 = nullptr;
    std::unique_ptr<TSerialNetworkInterface> iface;
    peer::Terminal provider;
};

TEST_F(RequesterTest, LocalAddressIsLoopbackAndUnsupportedSlotsSayTwo) {
    uint32_t address = 0;
    EXPECT_EQ(iface->LocalAddress(0, address).Code(), 0);
    EXPECT_EQ(address, 0x7F000001u);
    TNetworkConfig config;
    EXPECT_EQ(iface->GetNetworkConfig(config).Code(), kResultNotSupported);
    EXPECT_EQ(iface->Reserved4().Code(), kResultNotSupported);
    EXPECT_EQ(iface->Reserved5(1).Code(), kResultNotSupported);
    EXPECT_EQ(iface->Reserved9(1).Code(), kResultNotSupported);
}

TEST_F(RequesterTest, ConnectWithoutComPortAnswersNotAvailable) {
    // Creates the device now, so that rs232 is set before the next line dereferences it.
    system.DeviceLayer()->GetDevice(kDeviceRS232, 7);
    rs232->available = false;
    // A non-null start value proves that the failing Connect itself writes nullptr.
    IConnection* connection = reinterpret_cast<IConnection*>(1);
    EXPECT_EQ(iface->Connect(TNetAddress{0x0A000001, 80}, connection).Code(),
              kResultNetworkUnavailable);
    EXPECT_EQ(connection, nullptr);
}

TEST_F(RequesterTest, ListenBelow4096GivesAPeerlessLoopbackAndSendsNothing) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Listen(80, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    ASSERT_NE(dynamic_cast<TLoopbackConnection*>(raw), nullptr);
    EXPECT_TRUE(Received().empty());
    uint8_t byte = 1;
    // Transfers answer -1 while the state stays listening and the result stays 0, so the caller
    // sees an open listener without a client, not a failed one.
    EXPECT_EQ(connection->State(), kConnectionListening);
    EXPECT_EQ(connection->Send(&byte, 1), -1);
    EXPECT_EQ(connection->Receive(&byte, 1), -1);
    EXPECT_EQ(connection->RemoteAddress(), 0x7F000001u);
    EXPECT_EQ(connection->LastResult().Code(), 0);
}

TEST_F(RequesterTest, ListenAbove4096AsksTheProviderAndFollowsItsAnswer) {
    IConnection* first = nullptr;
    ASSERT_EQ(iface->Listen(80, first).Code(), 0);  // uses id 1 up
    delete first;
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Listen(8080, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    // One message in total: neither the loopback listener nor its deletion put anything on the
    // line, yet it used up id 1, so this listener has id 2.
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgListen);
    EXPECT_EQ(got[0].id, 2u);
    // The port travels high byte first: 0x1F90 is 31 * 256 + 144 = 8080.
    EXPECT_EQ(got[0].payload, (Bytes{0x1F, 0x90}));
    EXPECT_EQ(connection->State(), kConnectionConnecting);
    EXPECT_EQ(connection->LastResult().Code(), kResultConnectionPending);

    // An accepted body is the client's address followed by two port bytes, which are zero here.
    // RemoteAddress() must give the address back unchanged.
    Bytes accepted = U32(0x0A01A8C0);
    accepted.insert(accepted.end(), {0, 0});
    Answer(peer::Message(msgAccepted, 2, accepted), *connection);
    EXPECT_EQ(connection->State(), kConnectionConnected);
    EXPECT_EQ(connection->RemoteAddress(), 0x0A01A8C0u);
}

TEST_F(RequesterTest, ConnectCarriesDataAndFollowsStatusAndClose) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Connect(TNetAddress{0x0A000005, 80}, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgConnect);
    EXPECT_EQ(got[0].payload, (Bytes{0x0A, 0, 0, 5, 0, 80}));

    Answer(peer::Message(msgStatus, 1, U32(0)), *connection);
    EXPECT_EQ(connection->State(), kConnectionConnected);
    EXPECT_EQ(connection->LastResult().Code(), 0);

    EXPECT_EQ(connection->Send(reinterpret_cast<const uint8_t*>("GET"), 3), 3);
    got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgSendData);
    EXPECT_EQ(got[0].Text(), "GET");

    // The close arrives while two bytes are still unread. They must stay readable, so the state
    // may not turn to closed before they are taken.
    Answer(peer::Message(msgRecvData, 1, {'o', 'k'}), *connection);
    Answer(peer::Message(msgClosed, 1), *connection);
    EXPECT_EQ(connection->State(), kConnectionConnected) << "data still waits";
    uint8_t buffer[8] = {};
    // Takes 'o' alone, then asks for more than is left and gets just 'k'. With nothing left after
    // the close, the next read answers -1 and the state is closed.
    EXPECT_EQ(connection->Receive(buffer, 1), 1);
    EXPECT_EQ(connection->Receive(buffer + 1, 8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ok");
    EXPECT_EQ(connection->Receive(buffer, 8), -1);
    EXPECT_EQ(connection->State(), kConnectionClosed);
    EXPECT_EQ(connection->Send(buffer, 1), -1);
}

// A status other than 0 means the provider could not open the connection. The requester closes it
// and passes the number on through LastResult().
TEST_F(RequesterTest, RefusedStatusClosesWithItsCode) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Connect(TNetAddress{1, 2}, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    Answer(peer::Message(msgStatus, 1, U32(20001)), *connection);
    EXPECT_EQ(connection->State(), kConnectionClosed);
    EXPECT_EQ(connection->LastResult().Code(), 20001);
}

TEST_F(RequesterTest, SendsLargerThanOneMessageAreSplit) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Connect(TNetAddress{1, 2}, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    Answer(peer::Message(msgStatus, 1, U32(0)), *connection);
    // Throws away the connect message, so that the count below covers the data messages alone.
    Received();
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i) {
        // The values repeat every 256 bytes, so a lost or shifted piece shows up in the comparison
        // at the end.
        data[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(connection->Send(data.data(), static_cast<int32_t>(data.size())), 70000);
    // The link carries at most 255 bytes a frame and waits for an ACK after it, so 70000 bytes
    // take about 275 frames. The agent must be pumped between exchanges to send the next one.
    for (int i = 0; i < 2000; ++i) {
        Exchange();
        iface->Network()->PumpSerialNetwork();
    }
    auto got = Received();
    // A message's length field has two bytes and cannot describe 70000, so Send accepts the whole
    // amount and divides it over two messages.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload.size(), kMaxMessageData);
    EXPECT_EQ(got[1].payload.size(), 70000 - kMaxMessageData);
    Bytes carried = got[0].payload;
    carried.insert(carried.end(), got[1].payload.begin(), got[1].payload.end());
    EXPECT_EQ(carried, data);
}

TEST_F(RequesterTest, DestroyingAnOpenConnectionAsksTheProviderToClose) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Connect(TNetAddress{1, 2}, raw).Code(), 0);
    // Flushes the connect message first, so the one left to count comes from the destructor.
    Received();
    delete raw;
    auto got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, msgClose);
    EXPECT_EQ(got[0].id, 1u);
}

TEST_F(RequesterTest, ResetFromTheProviderClosesRequesterConnections) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Connect(TNetAddress{1, 2}, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    Answer(peer::Message(msgStatus, 1, U32(0)), *connection);
    // The reset names no connection and no msgClosed follows, yet the open connection must end.
    Answer(peer::Reset(), *connection);
    EXPECT_EQ(connection->State(), kConnectionClosed);
}

TEST_F(RequesterTest, ConnectionOutlivingItsNetworkIsClosedAndHarmless) {
    IConnection* raw = nullptr;
    ASSERT_EQ(iface->Connect(TNetAddress{1, 2}, raw).Code(), 0);
    std::unique_ptr<IConnection> connection(raw);
    // Ends the network while the test still owns the connection. Calls on it must then answer
    // closed or -1, and its destructor runs without the network too when the test returns.
    iface->Close();
    uint8_t byte = 0;
    EXPECT_EQ(connection->State(), kConnectionClosed);
    EXPECT_EQ(connection->Send(&byte, 1), -1);
    EXPECT_EQ(connection->Receive(&byte, 1), -1);
}

}  // namespace
