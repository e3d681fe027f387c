// The simulator executable's command line: its help names every option and its values, and a
// value it cannot use is refused with a message before any pseudo-terminal is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"

namespace {

// RunTool gets the program's path as the first element. The arguments are taken by value, so the
// insertion leaves the caller's list alone.
coretest::ToolResult Simulator(std::vector<std::string> args) {
    args.insert(args.begin(), TERMINAL_SIMULATOR);
    return coretest::RunTool(args);
}

TEST(SimulatorCommandLine, HelpNamesEveryOptionAndItsValues) {
    const coretest::ToolResult help = Simulator({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    // Each text is searched for by itself, so the wording around it is free, but a line break
    // inside one of them in the help would make it go unfound.
    for (const char* text : {"--pin-pad", "--speed BAUD", "9600 (the default) or 115200",
                             "--serial TEXT", "a terminal's is 12", "a PIN pad's is 16",
                             "--setting XYZ", "3 printable ASCII characters", "--log FILE",
                             "samples/EVENTLOG.D", "--link PATH", "--help", "COM1=PATH"}) {
        EXPECT_NE(std::string::npos, help.out.find(text)) << text << "\n" << help.out;
    }
}

TEST(SimulatorCommandLine, ABadValueIsRefusedWithWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each command line here must be one that is refused, since an accepted one would run until a
    // signal. "9600x" shows that the whole value is compared, not a leading number. The serial
    // number with a tab has the right 12 characters, so only the check for printable ones can
    // refuse it. README.md passes as a regular file and fails later, when its content is taken for
    // a log.
    const Case cases[] = {
        {{"--speed", "19200"}, "--speed takes 9600 or 115200, not '19200'"},
        {{"--speed", "9600x"}, "--speed takes 9600 or 115200, not '9600x'"},
        {{"--speed"}, "--speed needs a value"},
        {{"--pin-pad", "--speed", "9600"}, "a PIN pad always talks at 9600 baud"},
        {{"--pin-pad", "--serial", "123456789012"},
         "a PIN pad's serial number is 16 printable ASCII characters, not '123456789012'"},
        {{"--serial", "0000000000000000"},
         "a terminal's serial number is 12 printable ASCII characters, not '0000000000000000'"},
        {{"--serial", "K1234567890\t"}, "a terminal's serial number is 12 printable"},
        {{"--setting", "010"}, "--setting is a PIN pad's: add --pin-pad"},
        {{"--pin-pad", "--setting", "0100"}, "--setting takes 3 printable ASCII characters"},
        {{"--pin-pad", "--log", PROJECT_SOURCE_DIR "/samples/EVENTLOG.D"},
         "a PIN pad keeps no event log"},
        {{"--log", "/nonexistent/EVENTLOG.D"}, "--log /nonexistent/EVENTLOG.D: no such file"},
        {{"--log", PROJECT_SOURCE_DIR "/samples"}, "not a regular file"},
        {{"--log", PROJECT_SOURCE_DIR "/README.md"}, "no NUL byte ends the header"},
        {{"--baud", "9600"}, "unknown option '--baud'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const coretest::ToolResult run = Simulator(c.args);
        // Status 2 also tells a refusal from a failure to make the link, which gives 1.
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        // Refusals of the command line and of the log both end by pointing to --help.
        EXPECT_NE(std::string::npos, run.err.find("--help")) << run.err;
        EXPECT_EQ("", run.out);  // no pseudo-terminal was made
    }
}

}  // namespace
