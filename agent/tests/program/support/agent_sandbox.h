#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A temporary directory holding a copy of the agent's executable and its settings files, a
// pseudo-terminal whose slave the agent opens as COM port 3, and the agent as a process.
class AgentSandbox {
  public:
    static constexpr int kComPort = 3;

    // agentBinary: the built executable to copy.
    explicit AgentSandbox(const std::string& agentBinary);
    ~AgentSandbox();
    AgentSandbox(const AgentSandbox&) = delete;
    AgentSandbox& operator=(const AgentSandbox&) = delete;

    const std::string& Directory() const { return dir_; }
    std::string ExecutablePath() const { return dir_ + "/agent"; }
    void WriteFile(const std::string& name, const std::string& content) const;
    // pinpad.ini with ComPort=3 and agent.ini with Enabled=enabled.
    void Configure(int enabled) const;

    // The master side of the COM port's pseudo-terminal, non-blocking.
    int ComMaster() const { return comMaster_; }
    std::string ComSlavePath() const { return comSlave_; }

    // Starts the agent with the argument (none when empty) and extra environment. With a
    // console, standard input is a second pseudo-terminal whose master PressKey writes to.
    // descriptorLimit, when not 0, is the process's RLIMIT_NOFILE.
    void Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               bool console, int descriptorLimit = 0);
    void PressKey();
    // Local mode flags of the console terminal (ICANON, ECHO...).
    unsigned ConsoleLocalFlags() const;
    void Signal(int signal) const;
    // Waits for the process to end; -1 when it is still running after timeoutMs.
    int Wait(int timeoutMs);
    bool Running();
    pid_t Pid() const { return pid_; }
    // What the process wrote to standard output so far.
    std::string Output();
    // The process's peak resident memory (VmHWM) in KiB; -1 when it cannot be read.
    long PeakMemoryKb() const;

  private:
    std::string dir_;
    int comMaster_ = -1;
    std::string comSlave_;
    int keyMaster_ = -1;
    int outputPipe_ = -1;
    std::string output_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
};

// Runs the agent copy in a sandbox to its end with the argument and returns its standard
// output; the exit code goes to exitCode.
std::string RunAgentToEnd(const AgentSandbox& sandbox, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, int& exitCode);

// Runs any executable to its end and returns its standard output and error together.
std::string RunExecutableToEnd(const std::string& exe, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env, int& exitCode);

// Milliseconds of the monotonic clock.
long long NowMs();
