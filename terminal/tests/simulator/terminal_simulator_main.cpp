// Plays a payment terminal or a PIN pad on a pseudo-terminal until SIGINT or SIGTERM, so the
// editor can be tried without a device:  terminal_simulator --link /tmp/ttyTERM &
// COM1=/tmp/ttyTERM korvel
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/tests/support/terminal_simulator.h"

namespace {

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--pin-pad] [--speed 9600|115200] [--serial TEXT] "
                 "[--setting XYZ] [--link PATH]\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    TerminalSimulator::Options options;
    std::string serial;
    std::string setting;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--pin-pad") {
            options.personality = TerminalSimulator::Personality::PinPad;
        } else if (arg == "--speed" && hasValue) {
            options.speed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            if (options.speed != 9600 && options.speed != 115200) {
                Usage(argv[0]);
                return 2;
            }
        } else if (arg == "--serial" && hasValue) {
            serial = argv[++i];
        } else if (arg == "--setting" && hasValue) {
            setting = argv[++i];
        } else if (arg == "--link" && hasValue) {
            link = argv[++i];
        } else {
            Usage(argv[0]);
            return 2;
        }
    }

    // Block the stop signals before the simulator's thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TerminalSimulator simulator(options);
    if (!serial.empty()) {
        if (options.personality == TerminalSimulator::Personality::PinPad) {
            simulator.SetPinPadSerialText(serial);
        } else {
            simulator.SetSerialNumber(serial);
        }
    }
    if (!setting.empty()) {
        simulator.SetSetting(setting);
    }
    if (!link.empty()) {
        // Only a link of an earlier run is replaced, never a file that happens to be there.
        struct stat existing {};
        if (lstat(link.c_str(), &existing) == 0) {
            if (!S_ISLNK(existing.st_mode)) {
                std::fprintf(stderr, "%s: %s exists and is not a link\n", argv[0], link.c_str());
                return 1;
            }
            unlink(link.c_str());
        }
        if (symlink(simulator.SlavePath().c_str(), link.c_str()) != 0) {
            std::perror("symlink");
            return 1;
        }
    }
    std::printf("%s\n", simulator.SlavePath().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    if (!link.empty()) {
        unlink(link.c_str());
    }
    std::printf("parameters held: %zu bytes\n", simulator.Parameters().size());
    return 0;
}
