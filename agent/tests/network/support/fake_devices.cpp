/*
 * Hands out fake connections and keeps a shared FakeLine for each, so a test can still steer or
 * inspect the line after the caller deletes the connection. The caller's pointer is cleared first
 * and stays null when an open is refused.
 */
#include "agent/tests/network/support/fake_devices.h"

TResult FakeRS232Interface::OpenPort(const TRS232Settings& settings, IConnection*& connection) {
    connection = nullptr;
    lastSettings = settings;
    ++attempts;
    if (!available) {
        return TResult(kResultConnectFailed);
    }
    ++opens;
    line = std::make_shared<FakeLine>();
    connection = new FakeConnection(line);
    return TResult::Success();
}

TResult FakeNetworkInterface::Connect(const TNetAddress& to, IConnection*& connection) {
    connection = nullptr;
    Request request;
    request.to = to;
    // A refused attempt is still recorded, with a null socket, and refuseWith stays in force until
    // the test resets it.
    if (refuseWith != 0) {
        requests.push_back(request);
        return TResult(refuseWith);
    }
    request.socket = std::make_shared<FakeLine>();
    request.socket->state = kConnectionConnecting;
    connection = new FakeConnection(request.socket);
    requests.push_back(request);
    return TResult::Success();
}

TResult FakeNetworkInterface::Listen(uint16_t port, IConnection*& connection) {
    connection = nullptr;
    Request request;
    request.listen = true;
    request.port = port;
    if (refuseWith != 0) {
        requests.push_back(request);
        return TResult(refuseWith);
    }
    request.socket = std::make_shared<FakeLine>();
    // The state stays at listening until the test changes it.
    request.socket->state = kConnectionListening;
    connection = new FakeConnection(request.socket);
    requests.push_back(request);
    return TResult::Success();
}
