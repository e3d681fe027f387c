#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "agent/platform/network_interface.h"
#include "agent/platform/rs232_interface.h"
#include "agent/tests/network/support/fake_connection.h"

// COM ports whose connections are fake lines; fails to open while `available` is false.
class FakeRS232Interface : public IRS232Interface {
  public:
    TResult Open() override { return TResult::Success(); }
    void Close() override {}
    TResult OpenPort(const TRS232Settings& settings, IConnection*& connection) override;

    bool available = true;
    int attempts = 0;
    int opens = 0;
    TRS232Settings lastSettings;
    // The line of the connection opened last; each open gets a fresh one.
    std::shared_ptr<FakeLine> line;
};

// The PC's network: every Connect or Listen hands out a fake socket the test can steer.
class FakeNetworkInterface : public INetworkInterface {
  public:
    struct Request {
        bool listen = false;
        TNetAddress to;
        uint16_t port = 0;
        std::shared_ptr<FakeLine> socket;
    };

    TResult Open() override {
        ++opens;
        return TResult::Success();
    }
    void Close() override { ++closes; }
    int32_t State() override { return kNetworkUsable; }
    TResult Reserved4() override { return TResult::Success(); }
    TResult Reserved5(uint32_t) override { return TResult::Success(); }
    TResult GetNetworkConfig(TNetworkConfig&) override { return TResult(kResultNotSupported); }
    TResult Connect(const TNetAddress& to, IConnection*& connection) override;
    TResult Listen(uint16_t port, IConnection*& connection) override;
    TResult Reserved9(uint32_t) override { return TResult(kResultNotSupported); }
    TResult LocalAddress(uint32_t, uint32_t&) override { return TResult(kResultNotSupported); }

    // When not 0, the next open fails with this code and hands out nothing.
    int32_t refuseWith = 0;
    int opens = 0;
    int closes = 0;
    std::vector<Request> requests;
};
