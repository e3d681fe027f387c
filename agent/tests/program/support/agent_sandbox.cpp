#include "agent/tests/program/support/agent_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        // An inherited variable is dropped when extra sets it, so that no key appears twice.
        // INVOCATION_ID, AGENT_UNIT_DIR and names starting with COM are dropped in any case and
        // reach the process only through extra.
        if (extra.count(key) == 0 && key != "INVOCATION_ID" && key.rfind("COM", 0) != 0 &&
            key != "AGENT_UNIT_DIR") {
            env.push_back(entry);
        }
    }
    for (const auto& [key, value] : extra) {
        env.push_back(key + "=" + value);
    }
    return env;
}

pid_t Spawn(const std::string& exe, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& extraEnv, int stdinFd, int stdoutFd,
            bool mergeStderr = false) {
    std::vector<std::string> argvText = {exe};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // The pointers refer to the strings in argvText, which therefore has to be complete before
    // this loop and live until posix_spawn returns. The same holds for envText and envp.
    std::vector<char*> argv;
    for (auto& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envText = BuildEnvironment(extraEnv);
    std::vector<char*> envp;
    for (auto& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates do not inherit close-on-exec, so they stay open in the child while originals
    // opened with O_CLOEXEC close.
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (mergeStderr) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own, so that the console's terminal is not the test's.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        throw std::runtime_error("cannot start the agent");
    }
    return pid;
}

}  // namespace

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

AgentSandbox::AgentSandbox(const std::string& agentBinary) {
    char pattern[] = "/tmp/agent-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    dir_ = pattern;
    std::filesystem::copy_file(agentBinary, ExecutablePath());
    std::filesystem::permissions(ExecutablePath(), std::filesystem::perms::owner_all);
    int slave = -1;
    char name[128] = {};
    if (openpty(&comMaster_, &slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty");
    }
    comSlave_ = name;
    // Raw mode turns off echo, line editing and CR/LF translation, so that binary data passes
    // unchanged.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The test keeps no slave open: the agent's close then shows on the master as a hang-up.
    close(slave);
    fcntl(comMaster_, F_SETFL, fcntl(comMaster_, F_GETFL) | O_NONBLOCK);
}

AgentSandbox::~AgentSandbox() {
    // Once the process is reaped its number may belong to another one, hence the test of exited_.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    for (int fd : {comMaster_, keyMaster_, outputPipe_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void AgentSandbox::WriteFile(const std::string& name, const std::string& content) const {
    // A rename within one directory replaces the file in one step, so a running agent reads either
    // the old or the whole new content. The inner block closes the stream, and so flushes it,
    // before the rename.
    const std::string temp = dir_ + "/." + name + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::filesystem::rename(temp, dir_ + "/" + name);
}

void AgentSandbox::Configure(int enabled) const {
    WriteFile("pinpad.ini", "ComPort=" + std::to_string(kComPort) + "\r\n");
    WriteFile("agent.ini", "Enabled=" + std::to_string(enabled) + "\r\n");
}

void AgentSandbox::Start(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, bool console,
                         int descriptorLimit) {
    std::map<std::string, std::string> fullEnv = env;
    fullEnv["COM" + std::to_string(kComPort)] = comSlave_;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    int stdinFd = -1;
    if (console) {
        int keySlave = -1;
        if (openpty(&keyMaster_, &keySlave, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty");
        }
        stdinFd = keySlave;
    } else {
        stdinFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (descriptorLimit > 0) {
        // The shell sets the limit and becomes the agent, so the process is the agent's.
        std::vector<std::string> shellArgs = {
            "-c", "ulimit -n " + std::to_string(descriptorLimit) + " && exec \"$0\" \"$@\"",
            ExecutablePath()};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        pid_ = Spawn("/bin/sh", shellArgs, fullEnv, stdinFd, pipeFds[1]);
    } else {
        pid_ = Spawn(ExecutablePath(), args, fullEnv, stdinFd, pipeFds[1]);
    }
    close(stdinFd);
    close(pipeFds[1]);
    outputPipe_ = pipeFds[0];
    fcntl(outputPipe_, F_SETFL, fcntl(outputPipe_, F_GETFL) | O_NONBLOCK);
}

void AgentSandbox::PressKey() {
    const char key = 'q';
    // Needs a Start with console set; otherwise keyMaster_ is -1 and this throws. No line end
    // follows the key, so a terminal in canonical mode would hold it back.
    if (write(keyMaster_, &key, 1) != 1) {
        throw std::runtime_error("key");
    }
}

unsigned AgentSandbox::ConsoleLocalFlags() const {
    termios mode{};
    // On the master this reads the settings of the slave, so changes the agent makes to its
    // console show here.
    tcgetattr(keyMaster_, &mode);
    return static_cast<unsigned>(mode.c_lflag);
}

void AgentSandbox::Signal(int signal) const {
    kill(pid_, signal);
}

bool AgentSandbox::Running() {
    if (exited_) {
        return false;
    }
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
    }
    return !exited_;
}

int AgentSandbox::Wait(int timeoutMs) {
    const long long until = NowMs() + timeoutMs;
    while (Running()) {
        if (NowMs() >= until) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Output();
    // A process killed by a signal gives 128 plus the signal number, for example 137 for SIGKILL
    // (9).
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

std::string AgentSandbox::Output() {
    if (outputPipe_ >= 0) {
        char chunk[4096];
        ssize_t n = 0;
        // The pipe is non-blocking: read gives -1 when it is empty for now and 0 at its end, and
        // both stop the loop. output_ keeps the text of earlier calls.
        while ((n = read(outputPipe_, chunk, sizeof chunk)) > 0) {
            output_.append(chunk, static_cast<size_t>(n));
        }
    }
    return output_;
}

long AgentSandbox::PeakMemoryKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

namespace {

std::string RunToEnd(const std::string& exe, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int& exitCode,
                     bool mergeStderr) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = Spawn(exe, args, env, devNull, pipeFds[1], mergeStderr);
    close(devNull);
    close(pipeFds[1]);
    std::string output;
    char chunk[4096];
    ssize_t n = 0;
    // Reading to the end before waitpid keeps a child with much output from blocking on a full
    // pipe.
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return output;
}

}  // namespace

std::string RunExecutableToEnd(const std::string& exe, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env, int& exitCode) {
    return RunToEnd(exe, args, env, exitCode, true);
}

// Unlike Start, this adds no COM3 variable; a caller that needs one passes it in env.
std::string RunAgentToEnd(const AgentSandbox& sandbox, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, int& exitCode) {
    return RunToEnd(sandbox.ExecutablePath(), args, env, exitCode, false);
}
