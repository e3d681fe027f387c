// SelfUpdate in a temporary directory holding copies of real programs: /bin/true as the agent
// and /bin/false as its update, so that how a name runs shows which program it holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "agent/platform/posix_system.h"
#include "agent/tests/platform/support/child_process.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "/bin/true";
constexpr char kUpdate[] = "/bin/false";
constexpr fs::perms kProgramMode = fs::perms(0750);

// The executable is wherever the test says.
class UpdatingSystem : public TPosixSystem {
  public:
    std::string exe;
    int32_t ExePath(std::string& out) override {
        out = exe;
        return static_cast<int32_t>(out.size());
    }
};

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Install(const std::string& from, const std::string& to, fs::perms mode) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, mode);
}

// The program's exit status, -1 when it could not run.
int ExitStatusOf(const std::string& path) {
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        system.exe = dir.PathOf("agent");
        Install(kProgram, system.exe, kProgramMode);
    }
    // The agent as it should be: its bytes, its mode, and how it runs.
    void ExpectAgent(const char* program) {
        EXPECT_EQ(Contents(system.exe), Contents(program));
        EXPECT_EQ(fs::status(system.exe).permissions(), kProgramMode);
        EXPECT_EQ(ExitStatusOf(system.exe), std::string(program) == kProgram ? 0 : 1);
    }

    TempDirectory dir;
    UpdatingSystem system;
};

enum class TOld : uint8_t { Absent, FormerAgent, Stale, Directory };

struct UpdateRow {
    const char* name;
    std::function<void(const TempDirectory&)> arrange;  // beside the agent
    int32_t code;
    int32_t cause;  // of a failure
    bool replaced;  // the agent now runs the update
    TOld old;
};

void NewUpdate(const TempDirectory& dir, fs::perms mode = fs::perms(0755)) {
    Install(kUpdate, dir.PathOf("agent.new"), mode);
}

TEST_F(ProgramUpdateTest, ReplacesTheProgramWhenAnUpdateIsBesideIt) {
    const UpdateRow rows[] = {
        {"NoUpdate", [](const TempDirectory&) {}, kResultSuccess, 0, false, TOld::Absent},
        {"EmptyUpdate", [](const TempDirectory& d) { d.WriteFile("agent.new", ""); },
         kResultSuccess, 0, false, TOld::Absent},
        {"Update", [](const TempDirectory& d) { NewUpdate(d); }, kResultSuccess, 0, true,
         TOld::FormerAgent},
        {"UpdateOverAnOldLeftOver",
         [](const TempDirectory& d) {
             d.WriteFile("agent.old", "stale");
             NewUpdate(d);
         },
         kResultSuccess, 0, true, TOld::FormerAgent},
        {"UpdateOthersMayWrite",
         [](const TempDirectory& d) {
             d.WriteFile("agent.old", "stale");
             NewUpdate(d, fs::perms(0775));
         },
         kResultFileOpenFailed, EACCES, false, TOld::Stale},
        {"UpdateThroughALink",
         [](const TempDirectory& d) { fs::create_symlink(kUpdate, d.PathOf("agent.new")); },
         kResultFileOpenFailed, ELOOP, false, TOld::Absent},
        {"OldThatCannotBeRemoved",
         [](const TempDirectory& d) {
             fs::create_directory(d.PathOf("agent.old"));
             d.WriteFile("agent.old/kept", "x");
             NewUpdate(d);
         },
         kResultFileDeleteFailed, EISDIR, false, TOld::Directory},
    };
    for (const UpdateRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDirectory fresh;
        system.exe = fresh.PathOf("agent");
        Install(kProgram, system.exe, kProgramMode);
        row.arrange(fresh);
        const bool hadUpdate =
            fs::is_symlink(fresh.PathOf("agent.new")) || fs::exists(fresh.PathOf("agent.new"));
        const std::string update = Contents(fresh.PathOf("agent.new"));

        const TResult result = system.SelfUpdate();
        EXPECT_EQ(result.Code(), row.code);
        if (row.code != kResultSuccess) {
            EXPECT_EQ(result.Cause().Code(), row.cause);
        }
        ExpectAgent(row.replaced ? kUpdate : kProgram);
        const std::string old = fresh.PathOf("agent.old");
        switch (row.old) {
            case TOld::Absent:
                EXPECT_FALSE(fs::exists(old));
                break;
            case TOld::FormerAgent:
                EXPECT_EQ(Contents(old), Contents(kProgram));
                EXPECT_EQ(ExitStatusOf(old), 0);
                break;
            case TOld::Stale:
                EXPECT_EQ(Contents(old), "stale");
                break;
            case TOld::Directory:
                EXPECT_TRUE(fresh.Exists("agent.old/kept"));
                break;
        }
        // The update is copied, not moved.
        EXPECT_EQ(
            fs::is_symlink(fresh.PathOf("agent.new")) || fs::exists(fresh.PathOf("agent.new")),
            hadUpdate);
        EXPECT_EQ(Contents(fresh.PathOf("agent.new")), update);
    }
}

TEST_F(ProgramUpdateTest, AnUpdateOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    NewUpdate(dir);
    ASSERT_EQ(chown(dir.PathOf("agent.new").c_str(), 4321, 4321), 0);
    const TResult result = system.SelfUpdate();
    EXPECT_EQ(result.Code(), kResultFileOpenFailed);
    EXPECT_EQ(result.Cause().Code(), EACCES);
    ExpectAgent(kProgram);
    EXPECT_FALSE(dir.Exists("agent.old"));
}

TEST_F(ProgramUpdateTest, PathsWithoutAProgramFile) {
    for (const char* exe : {"agent", "", "/tmp/agent-directory/"}) {
        SCOPED_TRACE(exe);
        system.exe = exe;
        EXPECT_EQ(system.SelfUpdate().Code(), kResultNotSupported);
    }
    // A program that is not where its path says: nothing to move, nothing changes.
    system.exe = dir.PathOf("missing");
    Install(kUpdate, dir.PathOf("missing.new"), fs::perms(0755));
    const TResult result = system.SelfUpdate();
    EXPECT_EQ(result.Code(), kResultFileRenameFailed);
    EXPECT_EQ(result.Cause().Code(), ENOENT);
    EXPECT_FALSE(dir.Exists("missing"));
    EXPECT_FALSE(dir.Exists("missing.old"));
    EXPECT_TRUE(dir.Exists("missing.new"));
}

// A copy cut short (here by a file size limit in a child) puts the former program back under
// its name, so that the service still starts.
TEST_F(ProgramUpdateTest, AFailedCopyPutsTheProgramBack) {
    dir.WriteFile("agent.new", std::string(256 * 1024, 'u'));
    const std::vector<int32_t> answer = NumbersFromChild([this] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::vector<int32_t>{};
        }
        const TResult result = system.SelfUpdate();
        return std::vector<int32_t>{result.Code(), result.Cause().Code()};
    });
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], kResultFileOpenFailed);
    EXPECT_EQ(answer[1], EFBIG);
    ExpectAgent(kProgram);
    EXPECT_FALSE(dir.Exists("agent.old"));
    EXPECT_EQ(fs::file_size(dir.PathOf("agent.new")), 256u * 1024);
}

}  // namespace
