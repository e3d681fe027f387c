#include "agent/program/service_registration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "agent/platform/posix_file_system.h"
#include "agent/program/service_host.h"

extern char** environ;

namespace {

constexpr const char* kDefaultUnitDirectory = "/etc/systemd/system";
constexpr const char* kWantsDirectory = "multi-user.target.wants";

std::string UnitFileName() {
    return std::string(kAgentServiceName) + ".service";
}

bool UsesDefaultDirectory() {
    const char* dir = std::getenv("AGENT_UNIT_DIR");
    return dir == nullptr || *dir == '\0';
}

// A path as the quoted command of a unit's ExecStart, the specifier sign doubled so the path
// is taken as it is. systemd runs no executable whose name holds a quote or a backslash, and
// a control character would break the line: such paths are refused.
bool QuoteForUnit(const std::string& path, std::string& out) {
    out = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' || c == '\'' ||
            c == '\\') {
            return false;
        }
        if (c == '%') {
            out += c;
        }
        out += c;
    }
    out += '"';
    return true;
}

// Writes the whole text to a temporary file beside path and renames it over path.
int WriteFileAtomically(const std::string& path, const std::string& text) {
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    size_t done = 0;
    while (error == 0 && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n > 0) {
            done += static_cast<size_t>(n);
        }
    }
    if (error == 0 && fchmod(fd, 0644) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(name.data(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(name.data());
    }
    return error;
}

// Tells a running systemd to read its units again; only for the system's own unit directory,
// with fixed arguments and no shell.
void ReloadServiceManager() {
    if (!UsesDefaultDirectory() || access("/run/systemd/system", F_OK) != 0) {
        return;
    }
    for (const char* tool : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (access(tool, X_OK) != 0) {
            continue;
        }
        char* const argv[] = {const_cast<char*>(tool), const_cast<char*>("daemon-reload"), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, tool, nullptr, nullptr, argv, environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        return;
    }
}

int InstallUnit() {
    const std::string exePath = ExecutablePath();
    if (exePath.empty()) {
        return ENOENT;
    }
    const std::string text = AgentUnitText(exePath);
    if (text.empty()) {
        return EINVAL;
    }
    const std::string dir = AgentUnitDirectory();
    if (const int error = WriteFileAtomically(dir + "/" + UnitFileName(), text)) {
        return error;
    }
    const std::string wants = dir + "/" + kWantsDirectory;
    if (mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST) {
        return errno;
    }
    const std::string link = wants + "/" + UnitFileName();
    unlink(link.c_str());
    if (symlink(("../" + UnitFileName()).c_str(), link.c_str()) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace

std::string AgentUnitDirectory() {
    const char* dir = std::getenv("AGENT_UNIT_DIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(kDefaultUnitDirectory);
}

std::string AgentUnitText(const std::string& exePath) {
    std::string quoted;
    if (!QuoteForUnit(exePath, quoted)) {
        return std::string();
    }
    return std::string("[Unit]\n") + "Description=" + kAgentDisplayName +
           "\n\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           quoted +
           "\n"
           "DynamicUser=yes\n"
           "SupplementaryGroups=dialout\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

int RegisterAgentService() {
    // An existing unit is rewritten, so that it always names this executable.
    const int error = InstallUnit();
    if (error == 0) {
        ReloadServiceManager();
        std::printf("\n%s registered\n\n", kAgentServiceName);
    } else {
        std::printf("\nUnable to register %s, error %d\n\n", kAgentServiceName, error);
    }
    std::fflush(stdout);
    return error;
}

int UnregisterAgentService() {
    const std::string dir = AgentUnitDirectory();
    int error = 0;
    if (unlink((dir + "/" + UnitFileName()).c_str()) != 0) {
        error = errno;
    }
    unlink((dir + "/" + kWantsDirectory + "/" + UnitFileName()).c_str());
    if (error == 0) {
        ReloadServiceManager();
        std::printf("\n%s unregistered\n\n", kAgentServiceName);
    } else {
        std::printf("\nUnable to unregister %s, error %d\n\n", kAgentServiceName, error);
    }
    std::fflush(stdout);
    return error;
}
