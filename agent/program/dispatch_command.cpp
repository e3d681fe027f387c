#include "agent/program/dispatch_command.h"

#include <signal.h>
#include <strings.h>

#include <atomic>
#include <cstdio>

#include "agent/platform/posix_file_system.h"
#include "agent/platform/settings_file.h"
#include "agent/program/agent_context.h"
#include "agent/program/run_agent.h"
#include "agent/program/service_dispatcher.h"
#include "agent/program/service_host.h"
#include "agent/program/service_registration.h"

namespace {

std::string ExecutableName() {
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    // A path without a slash is taken whole; "/opt/x/agent" gives "agent".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string Format(const char* format, const char* a, const char* b) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, a, b);
    if (n < 0) {
        return std::string();
    }
    // snprintf returns the length without the terminator, so 511 characters still fit and 512 need
    // the second pass.
    if (static_cast<size_t>(n) < sizeof line) {
        return std::string(line, static_cast<size_t>(n));
    }
    // One byte more than the text, for the terminator, which resize then cuts off.
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), format, a, b);
    longer.resize(static_cast<size_t>(n));
    return longer;
}

std::atomic<bool>* consoleStop = nullptr;

void StopConsoleRun(int) {
    consoleStop->store(true);
}

// Ctrl-C or a SIGTERM ends a console run like a key press, so that the port is closed and
// the console's input mode restored on the way out.
void StopOnSignals(TAgentContext& context) {
    // Set before the handlers are installed, because StopConsoleRun dereferences it without a
    // check.
    consoleStop = &context.stop;
    struct sigaction action {};
    action.sa_handler = StopConsoleRun;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RunConsole() {
    SetSettingsCutNotice([](const std::string& name) {
        std::printf("\n%s is longer than %u bytes; the rest of it is ignored\n\n", name.c_str(),
                    static_cast<unsigned>(TSettingsFile::kMaxSettingsBytes));
        std::fflush(stdout);
    });
    TAgentContext& context = AgentContext();
    if (context.comPort == 0) {
        Print("\nCOM port number not found in pinpad.ini\n\n");
        return;
    }
    if (!IsAgentEnabled()) {
        Print("\nAgent not enabled. Please set Enabled=1 in agent.ini\n\n");
        return;
    }
    std::printf("\nRunning on COM%d. Press any key to stop.\n\n", context.comPort);
    std::fflush(stdout);
    StopOnSignals(context);
    RunAgent(context, true);
}

}  // namespace

TAgentCommand ParseAgentCommand(const char* argument) {
    if (argument == nullptr) {
        return TAgentCommand::Service;
    }
    const char* word = argument;
    // Only one mark is skipped: "/REG" registers, while "--reg" leaves "-reg" and gives the usage,
    // as an empty argument does.
    if (*word == '-' || *word == '/' || *word == '\\') {
        ++word;
    }
    if (strcasecmp(word, "reg") == 0) {
        return TAgentCommand::Register;
    }
    if (strcasecmp(word, "unreg") == 0) {
        return TAgentCommand::Unregister;
    }
    if (strcasecmp(word, "run") == 0) {
        return TAgentCommand::Run;
    }
    return TAgentCommand::Usage;
}

std::string AgentUsageText(const std::string& exeName) {
    const char* exe = exeName.c_str();
    return Format("\n\n%s\n\nUsage:\n\n", kAgentDisplayName, nullptr) +
           Format("\n  %s /reg   - registers %s as a system service", exe, kAgentServiceName) +
           Format("\n  %s /unreg - removes %s from system services", exe, kAgentServiceName) +
           Format("\n  %s /run   - runs %s as a console application", exe, kAgentServiceName) +
           "\n\n";
}

void DispatchCommand(const char* argument) {
    // Comes before the switch because both Service and Run can lead to RunAgent, which asks the
    // device layer for this device.
    InstallSerialNetworkDevice();
    switch (ParseAgentCommand(argument)) {
        case TAgentCommand::Service:
            RunServiceDispatcher();
            break;
        case TAgentCommand::Register:
            RegisterAgentService();
            break;
        case TAgentCommand::Unregister:
            UnregisterAgentService();
            break;
        case TAgentCommand::Run:
            RunConsole();
            break;
        case TAgentCommand::Usage:
            Print(AgentUsageText(ExecutableName()));
            break;
    }
}
