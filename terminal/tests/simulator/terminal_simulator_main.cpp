// Plays a payment terminal or a PIN pad on a pseudo-terminal until SIGINT or SIGTERM, so the
// editor's device commands can be tried without a device:
//   terminal_simulator --log samples/EVENTLOG.D --link /tmp/ttyTERM &
//   COM1=/tmp/ttyTERM korvel
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/regular_file.h"
#include "terminal/tests/support/served_log.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

// The help text, and in part Parse's and ReadLog's messages, spell these limits out as plain text,
// so a change here has to be made there too.
constexpr size_t kTerminalSerialLength = 12;
constexpr size_t kPinPadSerialLength = 16;
constexpr size_t kSettingLength = 3;
constexpr uint64_t kLogFileLimit = 64 * kMiB;

// main passes this to printf as the format with the program's name for %s, so a percent sign added
// to the text must be doubled.
const char kHelp[] =
    "Usage: %s [OPTION]...\n"
    "Plays a payment terminal (binary framing) or a PIN pad (ASCII framing at 9600 baud) on a\n"
    "pseudo-terminal until SIGINT or SIGTERM, and prints the pseudo-terminal's path. The\n"
    "editor opens it as COM port n when the variable COMn names it: COM1=PATH korvel\n"
    "\n"
    "  --pin-pad       play a PIN pad; without it, a terminal\n"
    "  --speed BAUD    the terminal's speed: 9600 (the default) or 115200; the editor finds it\n"
    "  --serial TEXT   the serial number, in printable ASCII characters: a terminal's is 12\n"
    "                  characters (default 000000000000); a PIN pad's is 16 (default\n"
    "                  0000000000000000), of which the editor reads the last 11 digits\n"
    "  --setting XYZ   the PIN pad's setting, 3 printable ASCII characters (default 000); a\n"
    "                  double-length key load sets it to 010\n"
    "  --log FILE      the terminal's event log: a log file as the editor's log viewer opens\n"
    "                  it (samples/EVENTLOG.D). Each search gets the records of its period\n"
    "                  and event types, in blocks of whole records of at most 1024 bytes.\n"
    "                  Without it the log is empty\n"
    "  --link PATH     also make PATH a symbolic link to the pseudo-terminal (replacing only\n"
    "                  a link, such as an earlier run's), removed at the end\n"
    "  --help          this text\n";

// The optional members tell an option that was not given from one given an empty value: --serial
// "" is refused for its length, while no --serial leaves the simulator's own number. For link,
// empty means not given.
struct CommandLine {
    TerminalSimulator::Options options;
    std::optional<std::string> serial;
    std::optional<std::string> setting;
    std::optional<std::string> log;
    std::string link;
    bool help = false;
};

// The range is 0x20 to 0x7E, so tabs and bytes above ASCII fail whether char is signed or not.
// Empty text passes, which is why the callers check the length as well.
bool Printable(const std::string& text) {
    for (const char c : text) {
        if (c < ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// The reason the command line cannot be run; empty when it can.
std::string Parse(int argc, char** argv, CommandLine& line) {
    // The speed in the options cannot show whether it was asked for, and --pin-pad --speed 9600
    // has to be refused even though 9600 is also the default.
    bool speedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            line.help = true;
            // Arguments after --help are not looked at, but a mistake before it is still refused.
            return {};
        }
        if (arg == "--pin-pad") {
            line.options.personality = TerminalSimulator::Personality::PinPad;
            continue;
        }
        // Names are checked before a value is looked for, so a lone --baud is reported as unknown
        // and not as lacking a value. It also leaves --link as the sole case for the last else
        // below.
        if (arg != "--speed" && arg != "--serial" && arg != "--setting" && arg != "--log" &&
            arg != "--link") {
            return "unknown option '" + arg + "'";
        }
        if (i + 1 >= argc) {
            return arg + " needs a value";
        }
        // The next argument is taken as the value even if it looks like an option: --link --help
        // names a link "--help". When an option is repeated, the last value wins.
        const std::string value = argv[++i];
        if (arg == "--speed") {
            if (value != "9600" && value != "115200") {
                return "--speed takes 9600 or 115200, not '" + value + "'";
            }
            line.options.speed = value == "9600" ? 9600 : 115200;
            speedGiven = true;
        } else if (arg == "--serial") {
            line.serial = value;
        } else if (arg == "--setting") {
            line.setting = value;
        } else if (arg == "--log") {
            line.log = value;
        } else {
            line.link = value;
        }
    }
    // Options are checked against each other once all are read, so their order does not matter:
    // --speed 9600 --pin-pad is refused just like --pin-pad --speed 9600.
    const bool pinPad = line.options.personality == TerminalSimulator::Personality::PinPad;
    if (pinPad && speedGiven) {
        return "--speed is a terminal's: a PIN pad always talks at 9600 baud";
    }
    if (pinPad && line.log) {
        return "--log is a terminal's: a PIN pad keeps no event log";
    }
    if (!pinPad && line.setting) {
        return "--setting is a PIN pad's: add --pin-pad";
    }
    if (line.serial) {
        const size_t wanted = pinPad ? kPinPadSerialLength : kTerminalSerialLength;
        if (!Printable(*line.serial) || line.serial->size() != wanted) {
            return std::string("--serial: ") + (pinPad ? "a PIN pad's" : "a terminal's") +
                   " serial number is " + std::to_string(wanted) +
                   " printable ASCII characters, not '" + *line.serial + "'";
        }
    }
    if (line.setting && (!Printable(*line.setting) || line.setting->size() != kSettingLength)) {
        return "--setting takes 3 printable ASCII characters, not '" + *line.setting + "'";
    }
    return {};
}

// The records of the log file; problem says why there are none.
WireBytes ReadLog(const std::string& path, std::string& problem) {
    TRegularFile file(path, kLogFileLimit);
    WireBytes bytes;
    // ReadAll runs only on a file that opened, and Error() then tells about whichever of the two
    // steps failed.
    if (!file.IsOpen() || !file.ReadAll(bytes)) {
        const TFileError& error = file.Error();
        if (error.Missing()) {
            problem = "no such file";
        } else if (error.kind == TFileError::TKind::TooLarge) {
            problem = "larger than 64 MiB";
        } else if (error.Refused() || error.error == EISDIR) {
            problem = "not a regular file";
        } else {
            problem = "cannot be read";
        }
        return {};
    }
    // The problem is copied even when empty; main judges by it and not by the records, because a
    // log with a header and no records is valid.
    ServedLog log = ServedLogOfFile(bytes);
    problem = log.problem;
    return log.records;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    const std::string refusal = Parse(argc, argv, line);
    // Help comes first since Parse returns an empty refusal for it. It goes to stdout with status
    // 0, while a refused command line goes to stderr with status 2.
    if (line.help) {
        std::printf(kHelp, argv[0]);
        return 0;
    }
    if (!refusal.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", argv[0], refusal.c_str(), argv[0]);
        return 2;
    }
    // The log is read before the simulator exists, so a bad file ends the run without a path being
    // printed.
    WireBytes records;
    if (line.log) {
        std::string problem;
        records = ReadLog(*line.log, problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: --log %s: %s\nTry '%s --help'.\n", argv[0], line.log->c_str(),
                         problem.c_str(), argv[0]);
            return 2;
        }
    }

    // Block the stop signals before the simulator's thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits its creator's signal mask. An unblocked SIGINT or SIGTERM would by
    // default end the process at once, and the link would stay behind.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The serial number, setting and log are put in place before the path is linked or printed, so
    // a program that waits for the path meets them from its first command.
    TerminalSimulator simulator(line.options);
    if (line.serial) {
        if (line.options.personality == TerminalSimulator::Personality::PinPad) {
            simulator.SetPinPadSerialText(*line.serial);
        } else {
            simulator.SetSerialNumber(*line.serial);
        }
    }
    if (line.setting) {
        simulator.SetSetting(*line.setting);
    }
    if (line.log) {
        simulator.SetLogRecords(records);
    }
    const std::string& link = line.link;
    if (!link.empty()) {
        // Only a link of an earlier run is replaced, never a file that happens to be there.
        struct stat existing {};
        // lstat looks at the link itself. stat would follow it, and a link left over from an ended
        // run, whose pseudo-terminal is gone, would seem not to exist; symlink would then fail on
        // the name.
        if (lstat(link.c_str(), &existing) == 0) {
            if (!S_ISLNK(existing.st_mode)) {
                std::fprintf(stderr, "%s: %s exists and is not a link\n", argv[0], link.c_str());
                // Trouble with the link gives status 1, apart from the 2 of a refused command line
                // or log.
                return 1;
            }
            // symlink never replaces an existing name, so the old link has to go first.
            unlink(link.c_str());
        }
        if (symlink(simulator.SlavePath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "%s: --link %s: %s\n", argv[0], link.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", simulator.SlavePath().c_str());
    // Output to a pipe or a file is buffered in full, and without the flush a script reading the
    // path would get nothing until the simulator stops.
    std::fflush(stdout);

    int received = 0;
    // Either signal ends the wait, and which one came makes no difference to what follows.
    sigwait(&stopSignals, &received);
    if (!link.empty()) {
        unlink(link.c_str());
    }
    // The simulator lives until main returns, so what it holds can still be counted here.
    std::printf("parameters held: %zu bytes\n", simulator.Parameters().size());
    return 0;
}
