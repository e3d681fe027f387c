/*
 * Starts Xvfb in a child process and learns its display number through a pipe. The constructor
 * blocks until a full line arrives, the pipe ends or kStartSeconds pass, and leaves either a
 * display or an error text. The destructor stops and reaps the child, even after a start that
 * timed out.
 */
#include "editor/qt/tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

constexpr int kStartSeconds = 20;
// The longest a server may live, however the test ends.
constexpr const char* kLifetime = "900";

}  // namespace

TXvfbServer::TXvfbServer() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (pid_ == 0) {
        // The server writes its display number to descriptor 3 once it accepts clients.
        dup2(pipeFds[1], 3);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("timeout", "timeout", "-k", "5", kLifetime, "Xvfb", "-displayfd", "3", "-nolisten",
               "tcp", "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies makes read return 0 instead of leaving
    // the loop to wait out the deadline.
    close(pipeFds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            error_ = "Xvfb gave no display number in time";
            break;
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which recomputes the
        // time left.
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char ch;
        const ssize_t n = read(pipeFds[0], &ch, 1);
        if (n <= 0) {
            error_ = "Xvfb ended before giving a display number";
            break;
        }
        if (ch == '\n') {
            break;
        }
        number += ch;
    }
    close(pipeFds[0]);
    if (error_.empty() && !number.empty()) {
        // The line "99" gives ":99".
        display_ = ":" + number;
    } else if (error_.empty()) {
        error_ = "Xvfb gave an empty display number";
    }
}

TXvfbServer::~TXvfbServer() {
    if (pid_ > 0) {
        // timeout passes the signal on to the server and ends with it; one that does not is
        // killed after a while.
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // WNOHANG gives 0 while the child still runs; the 10 second limit leaves room for
        // timeout's own kill after 5.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(10000);
        }
    }
}
