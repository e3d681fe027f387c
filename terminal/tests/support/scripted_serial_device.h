#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "terminal/platform/serial_device.h"
#include "terminal/tests/support/fake_clock.h"

using Bytes = std::vector<uint8_t>;

// The far end of a scripted serial device: records what the connector does and delivers
// bytes at moments of a fake clock. An empty poll costs 10 ms of fake time, as the real
// port's read wait does.
struct ScriptedLine {
    explicit ScriptedLine(FakeClock& clock) : clock(clock) {}

    // Queues bytes that arrive delayMs after now.
    void Deliver(const Bytes& bytes, uint32_t delayMs = 0);
    size_t Pending() const { return incoming.size(); }

    FakeClock& clock;
    bool open = false;
    int openCalls = 0;
    int configureCalls = 0;
    int purgeCalls = 0;
    int closeCalls = 0;
    int readCalls = 0;
    std::vector<uint8_t> openedPorts;
    std::vector<SerialLineSettings> configurations;
    std::vector<Bytes> writes;
    std::vector<size_t> readSizes;
    bool failOpen = false;
    bool failConfigure = false;
    bool failWrite = false;
    bool failRead = false;
    // Called after every write with the bytes written; may Deliver a reply.
    std::function<void(ScriptedLine&, const Bytes&)> onWrite;

    struct Arrival {
        uint32_t at;
        uint8_t byte;
    };
    std::deque<Arrival> incoming;
};

class ScriptedSerialDevice final : public ISerialDevice {
  public:
    explicit ScriptedSerialDevice(std::shared_ptr<ScriptedLine> line) : line_(std::move(line)) {}

    bool IsOpen() const override { return line_->open; }
    bool Open(uint8_t portNumber) override;
    bool Configure(const SerialLineSettings& settings) override;
    bool PurgeRx() override;
    bool Write(const uint8_t* bytes, size_t count) override;
    long Read(uint8_t* out, size_t max) override;
    void Close() override;

  private:
    std::shared_ptr<ScriptedLine> line_;
};
