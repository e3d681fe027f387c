#include <csignal>

#include "agent/program/dispatch_command.h"

int main(int argc, char** argv) {
    // A peer that closes its socket must not end the agent.
    std::signal(SIGPIPE, SIG_IGN);
    DispatchCommand(argc > 1 ? argv[1] : nullptr);
    return 0;
}
