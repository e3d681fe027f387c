#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agent/platform/com_port_path.h"

namespace {

// COM n is the device that the variable COMn names when it is set and not empty, else
// /dev/ttyS<n-1>; port 0 names none without its variable. The first rows are those of the
// editor's test of its own ComPortPath: the two programs map ports by one rule. The agent's
// port number goes on to 65535.
struct PortCase {
    unsigned port;
    const char* variable = nullptr;  // COMn's value; null: not set
    const char* path;
};
constexpr PortCase kPortCases[] = {
    {.port = 1, .path = "/dev/ttyS0"},
    {.port = 12, .path = "/dev/ttyS11"},
    {.port = 3, .variable = "/dev/ttyUSB0", .path = "/dev/ttyUSB0"},
    {.port = 3, .variable = "", .path = "/dev/ttyS2"},
    {.port = 0, .path = ""},
    {.port = 0, .variable = "/dev/ttyUSB1", .path = "/dev/ttyUSB1"},
    {.port = 255, .path = "/dev/ttyS254"},
    {.port = 255, .variable = "/tmp/term", .path = "/tmp/term"},
    {.port = 256, .path = "/dev/ttyS255"},
    {.port = 65535, .path = "/dev/ttyS65534"},
    {.port = 65535, .variable = "/dev/ttyACM0", .path = "/dev/ttyACM0"},
};

TEST(ComPortPathTest, TheVariableFirstThenTheSerialDeviceBelowTheNumber) {
    for (const PortCase& c : kPortCases) {
        const std::string variable = "COM" + std::to_string(c.port);
        SCOPED_TRACE(variable + "=" + (c.variable ? c.variable : "(not set)"));
        if (c.variable) {
            setenv(variable.c_str(), c.variable, 1);
        } else {
            unsetenv(variable.c_str());
        }
        EXPECT_EQ(c.path, ComPortPath(static_cast<uint16_t>(c.port)));
        unsetenv(variable.c_str());
    }
}

// The rows of a case table as they are written in a test's source.
std::vector<std::string> CaseRows(const std::string& path) {
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    const size_t start = text.find("kPortCases[] = {\n");
    const size_t end = text.find("\n};", start);
    std::vector<std::string> rows;
    if (start == std::string::npos || end == std::string::npos) {
        return rows;
    }
    for (size_t at = text.find('\n', start) + 1; at < end;) {
        const size_t next = text.find('\n', at);
        rows.push_back(text.substr(at, next - at));
        at = next + 1;
    }
    return rows;
}

TEST(ComPortPathTest, TheEditorsTestHoldsTheFirstRows) {
    const std::vector<std::string> agent = CaseRows(TEST_SOURCE_DIR "/rs232_port_path_test.cpp");
    const std::vector<std::string> editor =
        CaseRows(PROJECT_SOURCE_DIR "/terminal/tests/com_connector_pty_test.cpp");
    ASSERT_FALSE(editor.empty());
    ASSERT_GT(agent.size(), editor.size());
    EXPECT_EQ(editor, std::vector<std::string>(agent.begin(), agent.begin() + editor.size()));
}

}  // namespace
