/*
 * Passes bytes through the openssl command line by way of two files in a private temporary
 * directory. The input is written, the child process runs to its end, and the output is read back
 * before the directory is removed.
 */
#include "terminal/tests/support/openssl_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // Returns only on failure, for example when the program is not installed. _exit then ends
        // the child without running the parent's exit handlers or flushing its copied buffers, and
        // 127 reads as failure below.
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> OpensslEnc(const std::vector<std::string>& arguments,
                                               const std::vector<uint8_t>& input) {
    char pattern[] = "/tmp/terminal-openssl-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path dir(pattern);
    const std::string in = (dir / "in.bin").string();
    const std::string out = (dir / "out.bin").string();
    {
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()),
                   static_cast<std::streamsize>(input.size()));
    }
    std::vector<std::string> argv = {"openssl", "enc"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {"-in", in, "-out", out});
    std::optional<std::vector<uint8_t>> result;
    if (RunProgram(argv)) {
        std::ifstream file(out, std::ios::binary);
        result = std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }
    // The error code overload does not throw, so a failed clean-up cannot spoil the result.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
