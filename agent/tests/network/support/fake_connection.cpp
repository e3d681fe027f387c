/*
 * Moves bytes between a connection's caller and the FakeLine it shares with the test, applying the
 * limits and faults set there.
 */
#include "agent/tests/network/support/fake_connection.h"

#include <algorithm>

int32_t FakeConnection::Send(const uint8_t* data, int32_t length) {
    if (line_->failSend) {
        return -1;
    }
    int32_t taken = length;
    if (line_->sendLimit >= 0) {
        taken = std::min(taken, line_->sendLimit);
    }
    // Room shrinks across calls: with sendLimit 4 and sendRoom 6, three Sends of 10 bytes take 4,
    // 2 and 0.
    if (line_->sendRoom >= 0) {
        taken = std::min(taken, line_->sendRoom);
        line_->sendRoom -= taken;
    }
    line_->output.insert(line_->output.end(), data, data + taken);
    return taken;
}

int32_t FakeConnection::Receive(uint8_t* buffer, int32_t size) {
    ++line_->receiveCalls;
    if (line_->input.empty()) {
        return line_->failReceive ? -1 : 0;
    }
    int32_t count = 0;
    while (count < size && !line_->input.empty()) {
        buffer[count++] = line_->input.front();
        line_->input.pop_front();
    }
    return count;
}
