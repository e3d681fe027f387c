#pragma once

#include <cstdint>
#include <functional>

class ISystem;
struct TAgentContext;

inline constexpr uint32_t kAgentPumpIntervalMs = 20;
inline constexpr uint32_t kAgentCheckIntervalMs = 5000;

// Lets the device layer make the serial network interface (device types 15 and 16).
void InstallSerialNetworkDevice();

// Keeps the serial network alive on the context's COM port while the agent is enabled, until
// the stop flag is set (or, in console mode, a key is pressed). Returns at once when no COM
// port is configured or a device is missing.
void RunAgent(TAgentContext& context, bool console);

// The same on a given system object and enabling switch (tests run it in virtual time).
void RunAgent(TAgentContext& context, bool console, ISystem& system,
              const std::function<bool()>& isEnabled);
