/*
 * Presents the serial tunnel as a network device and opens it on first use. Open, OpenNoWait,
 * Connect and Listen share one opening routine that returns nothing: its outcome is whether
 * network_ is set, and each caller turns that into a result code. Opening builds a chain in which
 * the network owns the link, and the link owns the reader and the port's connection, so deleting
 * the network releases them all.
 */
#include "agent/network/serial_network_interface.h"

#include "agent/network/serial_link.h"
#include "agent/network/serial_network.h"
#include "agent/network/serial_out_connection.h"
#include "agent/network/slip_reader.h"
#include "agent/platform/rs232_interface.h"
#include "agent/platform/system.h"

namespace {

constexpr uint32_t kLocalhost = 0x7F000001;

}  // namespace

TSerialNetworkInterface::TSerialNetworkInterface(uint16_t comPort, ISystem* system)
    : comPort_(comPort), system_(system != nullptr ? system : &GetSystem()) {}

TSerialNetworkInterface::~TSerialNetworkInterface() {
    Close();
}

void TSerialNetworkInterface::OpenSerialNetwork(bool wait) {
    // An open network is reused as it is; even with wait set, the link is not waited for again.
    if (network_ != nullptr) {
        return;
    }
    auto* port =
        dynamic_cast<IRS232Interface*>(system_->DeviceLayer()->GetDevice(kDeviceRS232, comPort_));
    if (port == nullptr) {
        return;
    }
    TRS232Settings settings;
    settings.port = comPort_;
    settings.dataBits = 8;
    settings.parity = 'N';
    settings.stopBits = 1;
    settings.baud = 115200;
    IConnection* connection = nullptr;
    port->OpenPort(settings, connection);
    // Success is judged by the pointer alone, which stays null unless OpenPort sets it.
    if (connection == nullptr) {
        return;
    }
    auto* link = new TSerialLink(new TSlipReader(connection), system_);
    network_ = new TSerialNetwork(link, system_);
    // If the terminal does not answer within 3000 ms, the whole chain is freed and network_ is
    // null again, which callers report as a failure.
    if (wait && !network_->WaitForLink()) {
        Close();
    }
}

TResult TSerialNetworkInterface::Open() {
    OpenSerialNetwork(true);
    return TResult(network_ != nullptr ? 0 : kResultSerialLinkOpenFailed);
}

TResult TSerialNetworkInterface::OpenNoWait() {
    OpenSerialNetwork(false);
    return TResult(network_ != nullptr ? 0 : kResultSerialLinkOpenFailed);
}

void TSerialNetworkInterface::Close() {
    delete network_;
    network_ = nullptr;
}

int32_t TSerialNetworkInterface::State() {
    // Tells whether the network object exists, not whether the link is up.
    return network_ != nullptr ? 3 : 4;
}

TResult TSerialNetworkInterface::Reserved4() {
    return TResult(kResultNotSupported);
}

TResult TSerialNetworkInterface::Reserved5(uint32_t) {
    return TResult(kResultNotSupported);
}

TResult TSerialNetworkInterface::GetNetworkConfig(TNetworkConfig&) {
    return TResult(kResultNotSupported);
}

TResult TSerialNetworkInterface::Connect(const TNetAddress& to, IConnection*& connection) {
    connection = nullptr;
    OpenSerialNetwork(true);
    if (network_ == nullptr) {
        return TResult(kResultNetworkUnavailable);
    }
    // Ids start at 1 and keep counting across Close, so a reopened network goes on with new ones.
    // The 0 returned below does not mean connected: the outcome arrives later as a message.
    connection = network_->RequesterConnect(++nextId_, to.address, to.port);
    return TResult(0);
}

TResult TSerialNetworkInterface::Listen(uint16_t port, IConnection*& connection) {
    connection = nullptr;
    OpenSerialNetwork(true);
    if (network_ == nullptr) {
        return TResult(kResultNetworkUnavailable);
    }
    connection = network_->RequesterListen(++nextId_, port);
    return TResult(0);
}

TResult TSerialNetworkInterface::Reserved9(uint32_t) {
    return TResult(kResultNotSupported);
}

TResult TSerialNetworkInterface::LocalAddress(uint32_t, uint32_t& address) {
    address = kLocalhost;
    return TResult(0);
}
