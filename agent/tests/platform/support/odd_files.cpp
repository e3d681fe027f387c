/*
 * Creates non-regular files for tests and runs work under a time limit, so that a read blocked on
 * a FIFO becomes a late answer and not a hung test.
 */
#include "agent/tests/platform/support/odd_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

void MakeOddFile(const std::string& path, OddFileKind kind) {
    bool made = false;
    switch (kind) {
        case OddFileKind::kFifo:
            made = mkfifo(path.c_str(), 0644) == 0;
            break;
        case OddFileKind::kDirectory:
            made = mkdir(path.c_str(), 0755) == 0;
            break;
        case OddFileKind::kSocket: {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // Strictly less leaves room for the terminating null: in a 108-byte sun_path, 107
            // characters still fit.
            if (fd >= 0 && path.size() < sizeof address.sun_path) {
                std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            }
            if (fd >= 0) {
                close(fd);  // the socket file stays
            }
            break;
        }
        case OddFileKind::kLinkLoop:
            // The link names itself, so following it fails with ELOOP.
            made = symlink(path.c_str(), path.c_str()) == 0;
            break;
    }
    if (!made) {
        throw std::runtime_error("cannot make " + path);
    }
}

bool FinishesWithin(int ms, const std::function<void()>& work, const std::string& fifoPath) {
    // The task stores an exception thrown by work in the future; thrown on a bare thread it would
    // end the process.
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool inTime = done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    if (!inTime && !fifoPath.empty()) {
        // Without O_NONBLOCK this open would itself wait if no reader is there; with it, the open
        // fails at once.
        const int writer = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            close(writer);
        }
    }
    thread.join();
    return inTime;
}
