/*
 * Runs the agent as a service and keeps one status record that follows it. AgentServiceMain resets
 * the record, reports running, stays in RunAgent and reports stopped once that returns.
 * AgentServiceHandler, on another thread, changes the reported state and for stop or shutdown sets
 * the context's stop flag, which ends RunAgent. Both threads touch the record and the reporter
 * only under statusLock.
 */
#include "agent/program/service_host.h"

#include <sys/resource.h>
#include <unistd.h>

#include <mutex>

#include "agent/program/agent_context.h"
#include "agent/program/run_agent.h"

namespace {

std::mutex statusLock;
TServiceStatus status;
TServiceStatusReporter reporter;
bool handlerRegistered = false;

// Caller holds statusLock.
void Report() {
    // Without a reporter the record still changes, silently. The reporter runs with statusLock
    // held, so it must not call CurrentServiceStatus or SetServiceStatusReporter, which lock the
    // same non-recursive mutex.
    if (reporter) {
        reporter(status);
    }
}

void ReportState(uint32_t state) {
    std::lock_guard<std::mutex> hold(statusLock);
    status.currentState = state;
    status.checkPoint = 0;
    status.waitHint = 0;
    Report();
}

// Stands in for the handler registration of the service manager, which cannot fail here.
bool RegisterHandler() {
    std::lock_guard<std::mutex> hold(statusLock);
    handlerRegistered = true;
    return handlerRegistered;
}

}  // namespace

void SetServiceStatusReporter(TServiceStatusReporter newReporter) {
    std::lock_guard<std::mutex> hold(statusLock);
    reporter = std::move(newReporter);
}

TServiceStatus CurrentServiceStatus() {
    std::lock_guard<std::mutex> hold(statusLock);
    return status;
}

void AgentServiceMain() {
    {
        std::lock_guard<std::mutex> hold(statusLock);
        status = TServiceStatus();
    }
    if (!RegisterHandler()) {
        return;
    }
    ReportState(kServiceRunning);
    // The highest priority an unprivileged thread may not get; that is no reason to stop.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -2);
    RunAgent(AgentContext(), false);
    ReportState(kServiceStopped);
}

void AgentServiceHandler(uint32_t control) {
    std::lock_guard<std::mutex> hold(statusLock);
    uint32_t state = status.currentState;
    switch (control) {
        case kControlStop:
        case kControlShutdown:
            // Only pending here: RunAgent still has to close its devices before AgentServiceMain
            // reports stopped.
            state = kServiceStopPending;
            AgentContext().stop = true;
            break;
        case kControlPause:
            state = kServicePaused;
            break;
        case kControlContinue:
            state = kServiceRunning;
            break;
        default:
            // Any other control, such as kControlInterrogate, repeats the current record
            // unchanged.
            Report();
            return;
    }
    status.currentState = state;
    status.win32ExitCode = 0;
    status.serviceSpecificExitCode = 0;
    status.checkPoint = 0;
    status.waitHint = 0;
    Report();
}
