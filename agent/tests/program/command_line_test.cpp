/*
 * Checks the agent's command line, first by calling the argument parser and the text builders
 * directly, then by running the built executable in a sandbox and comparing what it prints. The
 * fixture points AGENT_UNIT_DIR at a directory inside the sandbox, so registration writes there
 * and not among the system's own units. Errors are recognised by their text, because the exit code
 * is expected to be 0 for them too. One test also hands a registered unit to systemd-analyze where
 * that is installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agent/program/dispatch_command.h"
#include "agent/program/service_registration.h"
#include "agent/tests/program/support/agent_sandbox.h"

namespace {

std::string Agent() {
    return std::string(PROJECT_BINARY_DIR) + "/agent/agent";
}

// Compared as a whole, so the blank lines at both ends are part of what the agent must print.
const char kUsage[] =
    "\n\nNALO 2.0 serial port agent\n\nUsage:\n\n"
    "\n  agent /reg   - registers Nalo2Agent as a system service"
    "\n  agent /unreg - removes Nalo2Agent from system services"
    "\n  agent /run   - runs Nalo2Agent as a console application"
    "\n\n";
const char kNoComPort[] = "\nCOM port number not found in pinpad.ini\n\n";
const char kNotEnabled[] = "\nAgent not enabled. Please set Enabled=1 in agent.ini\n\n";

struct ParseRow {
    const char* argument;
    TAgentCommand command;
};

class ParseCommand : public testing::TestWithParam<ParseRow> {};

TEST_P(ParseCommand, Names) {
    // A null argument stands for none given. It is replaced in the message because streaming a
    // null character pointer is undefined.
    EXPECT_EQ(ParseAgentCommand(GetParam().argument), GetParam().command)
        << (GetParam().argument ? GetParam().argument : "(none)");
}

// One leading slash, dash or backslash is dropped, and the whole rest must match a command,
// whatever its case. "//run" leaves "/run" and "/" leaves nothing, so both give Usage. A null
// argument means Service, while an empty one is an unknown command.
INSTANTIATE_TEST_SUITE_P(
    Agent, ParseCommand,
    testing::Values(
        ParseRow{nullptr, TAgentCommand::Service}, ParseRow{"reg", TAgentCommand::Register},
        ParseRow{"/reg", TAgentCommand::Register}, ParseRow{"-REG", TAgentCommand::Register},
        ParseRow{"\\Reg", TAgentCommand::Register}, ParseRow{"unreg", TAgentCommand::Unregister},
        ParseRow{"/UnReg", TAgentCommand::Unregister}, ParseRow{"run", TAgentCommand::Run},
        ParseRow{"/RUN", TAgentCommand::Run}, ParseRow{"-run", TAgentCommand::Run},
        ParseRow{"\\run", TAgentCommand::Run}, ParseRow{"//run", TAgentCommand::Usage},
        ParseRow{"run-", TAgentCommand::Usage}, ParseRow{"", TAgentCommand::Usage},
        ParseRow{"/", TAgentCommand::Usage}, ParseRow{"+run", TAgentCommand::Usage},
        ParseRow{"/running", TAgentCommand::Usage}));

TEST(UsageText, NamesTheExecutable) {
    EXPECT_EQ(AgentUsageText("agent"), kUsage);
}

TEST(UnitText, QuotesThePathAndRunsWithoutRoot) {
    const std::string text = AgentUnitText("/opt/my agent/a%d$e;f");
    // systemd expands % specifiers in ExecStart, so the sign is doubled; the quotes keep the blank
    // from splitting the path. The newlines at both ends of the pattern make it match a whole
    // line.
    EXPECT_NE(text.find("\nExecStart=\"/opt/my agent/a%%d$e;f\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nDescription=NALO 2.0 serial port agent\n"), std::string::npos);
    EXPECT_NE(text.find("\nDynamicUser=yes\n"), std::string::npos);
    EXPECT_NE(text.find("\nSupplementaryGroups=dialout\n"), std::string::npos);
    EXPECT_NE(text.find("\nWantedBy=multi-user.target\n"), std::string::npos);
    EXPECT_EQ(text.find("User=root"), std::string::npos);
}

TEST(UnitText, RefusesPathsAUnitCannotRun) {
    // Each path holds a line break, a quote, a backslash or a tab. A line break, for one, would
    // let the path add lines of its own to the unit. The refusal is reported as an empty text.
    for (const char* path : {"/opt/agent\n[Service]", "/opt/a\"b/agent", "/opt/a'b/agent",
                             "/opt/a\\b/agent", "/opt/a\tb/agent"}) {
        EXPECT_EQ(AgentUnitText(path), "") << path;
    }
}

// The executable in a sandbox with settings files, the unit directory a temporary one.
class CommandLine : public testing::Test {
  protected:
    CommandLine() : sandbox(Agent()), units(sandbox.Directory() + "/units") {
        std::filesystem::create_directory(units);
    }

    std::string Run(const std::vector<std::string>& args, int& exitCode) {
        // The unit directory is passed on each run, so that no command of a test based on this
        // fixture reaches the real one through these helpers.
        return RunAgentToEnd(sandbox, args, {{"AGENT_UNIT_DIR", units}}, exitCode);
    }
    std::string Run(const std::vector<std::string>& args) {
        // Starts at -1 so that a run which never sets the code fails the check for 0.
        int exitCode = -1;
        std::string out = Run(args, exitCode);
        EXPECT_EQ(exitCode, 0) << "the exit code is always 0";
        return out;
    }
    // Gives an empty text when the unit does not exist, so searches in it find nothing instead of
    // failing on the file.
    std::string Unit() const {
        std::ifstream in(units + "/Nalo2Agent.service");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Must stay declared before units, whose initialiser asks it for its directory.
    AgentSandbox sandbox;
    std::string units;
};

struct OutputRow {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> args;
    const char* pinpad;  // none: no pinpad.ini
    const char* agentIni;
    const char* output;
};

class CommandLineOutput : public CommandLine, public testing::WithParamInterface<OutputRow> {};

TEST_P(CommandLineOutput, PrintsExactly) {
    const OutputRow& row = GetParam();
    if (row.pinpad != nullptr) {
        sandbox.WriteFile("pinpad.ini", row.pinpad);
    }
    if (row.agentIni != nullptr) {
        sandbox.WriteFile("agent.ini", row.agentIni);
    }
    EXPECT_EQ(Run(row.args), row.output);
}

// The rows also fix the order of the checks: with neither settings file present, "/run" reports
// the port and not the Enabled setting. The last row shows that ComPort counts only above the
// first section header, as the same line below [General] is not found.
INSTANTIATE_TEST_SUITE_P(
    Agent, CommandLineOutput,
    testing::Values(
        OutputRow{"no_argument_outside_a_service", {}, "ComPort=3\n", "Enabled=1\n", ""},
        OutputRow{"unknown_argument", {"/help"}, nullptr, nullptr, kUsage},
        OutputRow{"double_slash", {"//run"}, nullptr, nullptr, kUsage},
        OutputRow{"trailing_dash", {"run-"}, nullptr, nullptr, kUsage},
        OutputRow{"empty_argument", {""}, nullptr, nullptr, kUsage},
        OutputRow{"run_without_pinpad", {"/run"}, nullptr, "Enabled=1\n", kNoComPort},
        OutputRow{"run_upper_case_port_zero", {"/RUN"}, "ComPort=0\n", "Enabled=1\n", kNoComPort},
        OutputRow{"run_dash_not_enabled", {"-run"}, "ComPort=3\n", "Enabled=0\n", kNotEnabled},
        OutputRow{"run_backslash_no_agent_ini", {"\\run"}, "ComPort=3\n", nullptr, kNotEnabled},
        OutputRow{"only_first_argument_counts", {"/run", "/reg"}, nullptr, nullptr, kNoComPort},
        OutputRow{"port_below_first_header_only",
                  {"run"},
                  "[General]\nComPort=3\n",
                  nullptr,
                  kNoComPort}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, RegisterWritesTheUnitAndRewritesItWhenItExists) {
    EXPECT_EQ(Run({"/reg"}), "\nNalo2Agent registered\n\n");
    // The unit holds the resolved path, so links in the sandbox's path must be resolved before
    // comparing.
    const std::string exe = std::filesystem::canonical(sandbox.ExecutablePath()).string();
    EXPECT_NE(Unit().find("\nExecStart=\"" + exe + "\"\n"), std::string::npos) << Unit();
    // The link is relative and is resolved from the directory it lies in, so ".." leads back to
    // the unit directory.
    EXPECT_EQ(std::filesystem::read_symlink(units + "/multi-user.target.wants/Nalo2Agent.service"),
              "../Nalo2Agent.service");

    // Puts a unit with another program in place, to show that registering again replaces its
    // content and does not keep or extend it.
    std::ofstream(units + "/Nalo2Agent.service") << "[Service]\nExecStart=/somewhere/else\n";
    EXPECT_EQ(Run({"-REG"}), "\nNalo2Agent registered\n\n");
    EXPECT_NE(Unit().find(exe), std::string::npos) << "an existing unit is rewritten";
    EXPECT_EQ(Unit().find("/somewhere/else"), std::string::npos);
}

TEST_F(CommandLine, UnregisterRemovesTheUnitAndFailsWhenThereIsNone) {
    Run({"/reg"});
    EXPECT_EQ(Run({"\\unreg"}), "\nNalo2Agent unregistered\n\n");
    EXPECT_FALSE(std::filesystem::exists(units + "/Nalo2Agent.service"));
    // is_symlink looks at the link itself; exists would follow it and report a link left dangling
    // as absent.
    EXPECT_FALSE(
        std::filesystem::is_symlink(units + "/multi-user.target.wants/Nalo2Agent.service"));
    // The unit is already gone, so a second removal reports an error instead of success.
    EXPECT_EQ(Run({"/UNREG"}), "\nUnable to unregister Nalo2Agent, error 2\n\n");
}

TEST_F(CommandLine, RegisteredUnitPassesSystemdsOwnCheck) {
    if (access("/usr/bin/systemd-analyze", X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    // A directory name with a blank, a specifier sign and a dollar sign.
    const std::string odd = sandbox.Directory() + "/my 50% $dir";
    std::filesystem::create_directory(odd);
    // The unit names the executable that registers it, so a copy has to run from the odd directory
    // for that path to get into the unit.
    std::filesystem::copy_file(sandbox.ExecutablePath(), odd + "/agent");
    int exitCode = -1;
    EXPECT_EQ(RunExecutableToEnd(odd + "/agent", {"/reg"}, {{"AGENT_UNIT_DIR", units}}, exitCode),
              "\nNalo2Agent registered\n\n");
    // Rebuilds the expected path with its percent sign doubled: "my 50% $dir" becomes "my 50%%
    // $dir". The text is cut at the first percent sign, so the sandbox's own path must not contain
    // one.
    EXPECT_NE(Unit().find("ExecStart=\"" + odd.substr(0, odd.find('%')) + "%% $dir/agent\""),
              std::string::npos)
        << Unit();
    std::string verifyOutput;
    const std::string unit = units + "/Nalo2Agent.service";
    verifyOutput =
        RunExecutableToEnd("/usr/bin/systemd-analyze", {"verify", "--man=no", unit}, {}, exitCode);
    // systemd-analyze reports a unit it rejects through its exit code; its output is added to
    // explain a failure.
    EXPECT_EQ(exitCode, 0) << verifyOutput;
}

TEST_F(CommandLine, RegisterIntoAMissingDirectoryReportsTheError) {
    int exitCode = -1;
    const std::string out =
        RunAgentToEnd(sandbox, {"/reg"}, {{"AGENT_UNIT_DIR", units + "/missing"}}, exitCode);
    EXPECT_EQ(out, "\nUnable to register Nalo2Agent, error 2\n\n");
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
