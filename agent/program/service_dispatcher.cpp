#include "agent/program/service_dispatcher.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "agent/program/agent_context.h"
#include "agent/program/service_host.h"

namespace {

// systemd sets this for every process it starts for a unit.
bool StartedByServiceManager() {
    const char* id = std::getenv("INVOCATION_ID");
    return id != nullptr && *id != '\0';
}

}  // namespace

bool RunServiceDispatcher() {
    if (!StartedByServiceManager()) {
        return false;
    }
    // Blocked before the service thread exists, so that only sigtimedwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The handler must never be the first to read the settings.
    AgentContext();

    std::atomic<bool> finished{false};
    std::thread service([&finished] {
        AgentServiceMain();
        finished = true;
    });
    const timespec poll = {0, 100 * 1000 * 1000};
    while (!finished) {
        if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
            AgentServiceHandler(kControlStop);
        }
    }
    service.join();
    return true;
}
