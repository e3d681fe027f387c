#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "agent/platform/connection.h"

// What a test sees of a fake connection after its owner took the connection over.
struct FakeLine {
    std::deque<uint8_t> input;    // bytes the connection will deliver, one Receive at a time
    std::vector<uint8_t> output;  // every byte written
    int32_t sendLimit = -1;       // when not negative, a Send takes at most this many bytes
    int32_t sendRoom = -1;        // when not negative, bytes the socket takes before it is full
    bool failSend = false;        // Send answers -1
    bool failReceive = false;     // Receive answers -1 once input is empty
    int32_t state = kConnectionConnected;
    uint32_t remoteAddress = 0;
    int receiveCalls = 0;
    bool deleted = false;

    void Feed(const std::vector<uint8_t>& bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> TakeOutput() {
        std::vector<uint8_t> taken;
        taken.swap(output);
        return taken;
    }
};

// A byte connection driven by a FakeLine: scripted input, captured output, injected faults.
class FakeConnection : public IConnection {
  public:
    explicit FakeConnection(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}
    ~FakeConnection() override { line_->deleted = true; }

    int32_t Send(const uint8_t* data, int32_t length) override;
    int32_t Receive(uint8_t* buffer, int32_t size) override;
    uint32_t RemoteAddress() override { return line_->remoteAddress; }
    int32_t State() override { return line_->state; }
    TResult LastResult() override { return TResult::Success(); }

  private:
    std::shared_ptr<FakeLine> line_;
};
