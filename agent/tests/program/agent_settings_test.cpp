// The run loop's Enabled switch as agent.ini changes under it between readings.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "agent/platform/posix_file_system.h"
#include "agent/program/agent_context.h"
#include "agent/tests/platform/support/failing_file_system.h"
#include "agent/tests/platform/support/odd_files.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

enum class Source { kContent, kMissing, kFifo, kDirectory, kCannotOpen };

struct Step {
    const char* name;
    Source source;
    const char* content = nullptr;  // kContent
    int cause = 0;                  // kCannotOpen
    bool enabled = false;
};

// A file that is there but cannot be read now keeps the last answer, so that running out of
// descriptors never ends a working period; anything that is no regular file reads as missing.
TEST(AgentEnabledTest, UnreadableKeepsTheLastAnswerMissingReadsAsOff) {
    const Step steps[] = {
        {"nothing read yet, unreadable", Source::kCannotOpen, nullptr, EMFILE, false},
        {"enabled", Source::kContent, "Enabled=1\r\n", 0, true},
        {"out of descriptors", Source::kCannotOpen, nullptr, EMFILE, true},
        {"system table full", Source::kCannotOpen, nullptr, ENFILE, true},
        {"no permission", Source::kCannotOpen, nullptr, EACCES, true},
        {"I/O error", Source::kCannotOpen, nullptr, EIO, true},
        {"disabled", Source::kContent, "Enabled=0\r\n", 0, false},
        {"out of descriptors while disabled", Source::kCannotOpen, nullptr, EMFILE, false},
        {"enabled again", Source::kContent, "Enabled=1", 0, true},
        {"missing", Source::kMissing, nullptr, 0, false},
        {"enabled, then", Source::kContent, "Enabled=2", 0, true},
        {"a FIFO", Source::kFifo, nullptr, 0, false},
        {"enabled, and", Source::kContent, "Enabled=1", 0, true},
        {"a directory", Source::kDirectory, nullptr, 0, false},
    };
    TempDirectory dir;
    TPosixFileSystem fs = TPosixFileSystem::RootedAt(dir.Path());
    const std::string path = dir.PathOf("agent.ini");
    int32_t last = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::filesystem::remove_all(path);
        bool enabled = false;
        switch (step.source) {
            case Source::kContent:
                dir.WriteFile("agent.ini", step.content);
                enabled = IsAgentEnabled(fs, last);
                break;
            case Source::kMissing:
                enabled = IsAgentEnabled(fs, last);
                break;
            case Source::kFifo:
            case Source::kDirectory:
                MakeOddFile(path, step.source == Source::kFifo ? OddFileKind::kFifo
                                                               : OddFileKind::kDirectory);
                ASSERT_TRUE(FinishesWithin(2000, [&] { enabled = IsAgentEnabled(fs, last); },
                                           step.source == Source::kFifo ? path : ""));
                break;
            case Source::kCannotOpen: {
                FailingFileSystem failing(step.cause);
                enabled = IsAgentEnabled(failing, last);
                break;
            }
        }
        EXPECT_EQ(enabled, step.enabled);
    }
}

}  // namespace
