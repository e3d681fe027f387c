#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "terminal/smart_pad.h"
#include "terminal/tests/support/fake_clock.h"
#include "terminal/tests/support/scripted_serial_device.h"
#include "terminal/tests/support/terminal_wire.h"

// A protocol object on a scripted line with a fake clock. Each request the engine writes
// (ACK and NAK bytes aside) takes the next scripted answer; an empty answer is silence.
class SmartPadFixture : public ::testing::Test {
  protected:
    SmartPadFixture();

    void OpenBinary(uint32_t baud = 9600);
    void OpenAscii();
    // Answers, in order, for the coming requests.
    void Answer(std::vector<WireBytes> answers);
    // Every request written (ACK and NAK bytes left out).
    std::vector<WireBytes> Requests() const;
    // Decoded payloads of the binary request frames.
    std::vector<WireBytes> DecodedRequests() const;
    // Single handshake bytes the engine wrote.
    std::string Handshakes() const;

    FakeClock clock_;
    std::shared_ptr<ScriptedLine> line_;
    std::unique_ptr<TSmartPad> pad_;
    std::deque<WireBytes> answers_;
    uint32_t answerDelayMs_ = 5;
};

inline WireBytes BinaryAnswer(uint8_t status, int total, const WireBytes& data) {
    return HexFrame(ReplyBlock(status, total, data));
}
