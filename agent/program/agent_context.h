#pragma once

#include <atomic>
#include <cstdint>

// What the service control thread and the work thread share.
struct TAgentContext {
    std::atomic<bool> stop{false};
    // COM port of the terminal from pinpad.ini; 0 when not configured.
    uint16_t comPort = 0;
};

// The one context of the process, created (and pinpad.ini read) on first use; safe when two
// threads ask for it at once.
TAgentContext& AgentContext();

// ComPort of pinpad.ini beside the executable, low 16 bits.
uint16_t ReadComPort();
// Enabled of agent.ini beside the executable is not 0; read afresh at every call.
bool IsAgentEnabled();
