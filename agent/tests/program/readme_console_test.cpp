// The README's way of watching the agent by hand, run as written: its shell block, with the
// test's own paths in place of /tmp/term and /tmp/com3, in a sandbox holding the agent and its
// settings files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "agent/tests/program/support/agent_sandbox.h"

namespace {

const char kResetFrameText[] = "c0 41 01 07 00 05 09 00 00 00 00 3b 20 c0";

std::string Readme() {
    std::ifstream file(PROJECT_SOURCE_DIR "/README.md");
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The README's indented shell block that holds `marker`, its indent taken off.
std::string ShellBlockWith(const std::string& readme, const std::string& marker) {
    const size_t hit = readme.find("    " + marker);
    if (hit == std::string::npos) {
        return {};
    }
    size_t start = readme.rfind("\n\n", hit);
    start = start == std::string::npos ? 0 : start + 2;
    const size_t end = readme.find("\n\n", hit);
    std::string block;
    for (size_t at = start; at < end;) {
        const size_t next = readme.find('\n', at);
        block += readme.substr(at + 4, next - at - 4) + "\n";
        at = next + 1;
    }
    return block;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

TEST(ReadmeConsoleExample, ShowsTheResetFrameAndEnds) {
    int found = 1;
    RunExecutableToEnd("/bin/sh", {"-c", "command -v socat"}, {}, found);
    ASSERT_EQ(0, found) << "socat is missing (scripts/install-deps installs it)";
    const std::string readme = Readme();
    // The frame the text promises is the one the agent sends.
    ASSERT_NE(std::string::npos, readme.find(std::string("`") + kResetFrameText + "`"));
    std::string block = ShellBlockWith(readme, "socat ");
    ASSERT_NE(std::string::npos, block.find("./agent /run")) << block;

    AgentSandbox sandbox(PROJECT_BINARY_DIR "/agent/agent");
    sandbox.Configure(1);
    const std::string term = sandbox.Directory() + "/term";
    const std::string com3 = sandbox.Directory() + "/com3";
    ReplaceAll(block, "/tmp/term", term);
    ReplaceAll(block, "/tmp/com3", com3);
    // The timeout ends the whole group (socat and the reader too) should the block hang.
    int exitCode = -1;
    const std::string output = RunExecutableToEnd(
        "/usr/bin/timeout", {"60", "/bin/bash", "-c", "cd '" + sandbox.Directory() + "'\n" + block},
        {}, exitCode);
    EXPECT_EQ(0, exitCode) << output;
    EXPECT_NE(std::string::npos, output.find("\nRunning on COM3. Press any key to stop.\n"))
        << output;
    EXPECT_NE(std::string::npos, output.find(std::string(" ") + kResetFrameText + "\n")) << output;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(term))) << "left behind";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(com3))) << "left behind";
}

}  // namespace
