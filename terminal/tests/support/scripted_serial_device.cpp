/*
 * Plays a serial port from memory. Everything the connector does is recorded in the shared
 * ScriptedLine, and queued bytes become readable once the fake clock reaches their arrival time. A
 * write may trigger onWrite, which can queue the reply that later reads return.
 */
#include "terminal/tests/support/scripted_serial_device.h"

void ScriptedLine::Deliver(const Bytes& bytes, uint32_t delayMs) {
    const uint32_t at = clock.Now() + delayMs;
    for (uint8_t byte : bytes) {
        incoming.push_back({at, byte});
    }
}

bool ScriptedSerialDevice::Open(uint8_t portNumber) {
    ++line_->openCalls;
    line_->openedPorts.push_back(portNumber);
    if (line_->failOpen || portNumber == 0) {
        return false;
    }
    line_->open = true;
    return true;
}

bool ScriptedSerialDevice::Configure(const SerialLineSettings& settings) {
    ++line_->configureCalls;
    line_->configurations.push_back(settings);
    return !line_->failConfigure;
}

bool ScriptedSerialDevice::PurgeRx() {
    ++line_->purgeCalls;
    // Only bytes that have already arrived are dropped; later ones stay queued, as on a real line.
    // The signed difference keeps the comparison right when the 32-bit clock wraps.
    const uint32_t now = line_->clock.Now();
    while (!line_->incoming.empty() &&
           static_cast<int32_t>(now - line_->incoming.front().at) >= 0) {
        line_->incoming.pop_front();
    }
    return true;
}

bool ScriptedSerialDevice::Write(const uint8_t* bytes, size_t count) {
    if (line_->failWrite) {
        return false;
    }
    Bytes written(bytes, bytes + count);
    line_->writes.push_back(written);
    if (line_->onWrite) {
        line_->onWrite(*line_, written);
    }
    return true;
}

long ScriptedSerialDevice::Read(uint8_t* out, size_t max) {
    ++line_->readCalls;
    line_->readSizes.push_back(max);
    if (line_->failRead) {
        return -1;
    }
    auto ready = [this] {
        return !line_->incoming.empty() &&
               static_cast<int32_t>(line_->clock.Now() - line_->incoming.front().at) >= 0;
    };
    if (!ready()) {
        // An empty poll must move the clock, or a caller waiting for a time-out would loop
        // forever. Bytes that fall due within these 10 ms are returned by this same call.
        line_->clock.Advance(10);
    }
    long got = 0;
    while (static_cast<size_t>(got) < max && ready()) {
        out[got++] = line_->incoming.front().byte;
        line_->incoming.pop_front();
    }
    return got;
}

void ScriptedSerialDevice::Close() {
    if (line_->open) {
        // Counts only closes of an open port, so repeated calls do not add up.
        ++line_->closeCalls;
    }
    line_->open = false;
}
