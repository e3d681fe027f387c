/*
 * Runs a program with its two output streams collected through pipes, and keeps the scratch
 * folders and whole-file helpers that tests build on. Iconv joins them: it writes its input into a
 * TempDir, has RunTool convert that file and returns what came out. RunTool reports trouble
 * through its status, while the folder and the file writer throw.
 */
#include "core/tests/support/external_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace coretest {

// args must hold at least the program's name. The status stays -1 unless the program ends by
// itself with an exit code.
ToolResult RunTool(const std::vector<std::string>& args) {
    ToolResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0) {
        return result;
    }
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that reads standard input meets its end at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go, or the reads below would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned == 0) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        int open = 2;
        // Both pipes are watched together, since a tool blocks once a pipe nobody drains is full.
        // The 30 seconds bound each wait, not the whole run.
        while (open > 0 && poll(fds, 2, 30000) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                char chunk[65536];
                const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
                if (n <= 0) {
                    // poll skips an entry with a negative descriptor.
                    fds[i].fd = -1;
                    --open;
                } else {
                    sinks[i]->append(chunk, static_cast<size_t>(n));
                }
            }
        }
        int status = 0;
        // A stream still open means the wait ran out or failed; without the kill, waitpid could
        // hang.
        if (open > 0) {
            kill(pid, SIGKILL);
        }
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

std::string Iconv(const std::string& from, const std::string& to, const std::string& bytes) {
    TempDir dir;
    const std::string input = dir.File("in");
    WriteFileBytes(input, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const ToolResult result = RunTool({"iconv", "-f", from, "-t", to, input});
    EXPECT_EQ(result.status, 0) << "iconv " << from << " " << to << ": " << result.err;
    return result.out;
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-core-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code form keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that can't be opened reads as empty.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
}

}  // namespace coretest
