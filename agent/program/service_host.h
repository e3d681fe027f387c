#pragma once

#include <cstdint>
#include <functional>

inline constexpr const char* kAgentServiceName = "Nalo2Agent";
inline constexpr const char* kAgentDisplayName = "NALO 2.0 serial port agent";

// Service states and controls, numbered as the service manager numbers them.
inline constexpr uint32_t kServiceStopped = 1;
inline constexpr uint32_t kServiceStartPending = 2;
inline constexpr uint32_t kServiceStopPending = 3;
inline constexpr uint32_t kServiceRunning = 4;
inline constexpr uint32_t kServicePaused = 7;
inline constexpr uint32_t kControlStop = 1;
inline constexpr uint32_t kControlPause = 2;
inline constexpr uint32_t kControlContinue = 3;
inline constexpr uint32_t kControlInterrogate = 4;
inline constexpr uint32_t kControlShutdown = 5;

// The status record reported to the service manager.
struct TServiceStatus {
    uint32_t serviceType = 0x10;  // own process
    uint32_t currentState = kServiceStartPending;
    uint32_t controlsAccepted = 1;  // STOP only
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
    uint32_t checkPoint = 0;
    uint32_t waitHint = 0;
};

// Receives every report; each change of the record and its report happen under one lock.
using TServiceStatusReporter = std::function<void(const TServiceStatus&)>;
void SetServiceStatusReporter(TServiceStatusReporter reporter);
TServiceStatus CurrentServiceStatus();

// The service's entry: reports running, runs the agent, reports stopped.
void AgentServiceMain();
// The control handler, called on the dispatcher's thread.
void AgentServiceHandler(uint32_t control);
