#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "agent/tests/network/support/terminal_peer.h"

// The terminal on the master side of the agent's COM port. Optionally paced like a serial
// line: at most bytesPerSecond in each direction.
class PtyTerminal {
  public:
    explicit PtyTerminal(int masterFd, int bytesPerSecond = 0);

    // Moves bytes both ways for about ms milliseconds.
    void Pump(int ms);
    // Pumps until a message satisfying match arrives (it is taken out), or timeoutMs passed.
    std::optional<peer::Msg> WaitFor(const std::function<bool(const peer::Msg&)>& match,
                                     int timeoutMs);
    // Pumps until the agent's side of the line is closed (a hang-up on the master).
    bool WaitForHangUp(int timeoutMs);
    // Pumps until a new frame arrives after the line was quiet or hung up.
    bool WaitForFrames(int count, int timeoutMs);

    void Send(const peer::Bytes& message) { terminal.Queue(message); }
    // Every message received so far and not taken by WaitFor.
    std::deque<peer::Msg>& Messages() { return terminal.received.messages; }

    peer::Terminal terminal;
    // Every byte the agent wrote, in order.
    std::vector<uint8_t> wire;
    bool hungUp = false;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;

  private:
    int fd_;
    int rate_;
    double readCredit_ = 0;
    double writeCredit_ = 0;
    long long lastTick_ = 0;
    size_t written_ = 0;
};
