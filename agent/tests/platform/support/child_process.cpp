#include "agent/tests/platform/support/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool WriteAll(int descriptor, const void* data, size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = write(descriptor, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<int32_t> NumbersFromChild(const std::function<std::vector<int32_t>()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        close(channel[0]);
        const std::vector<int32_t> numbers = work();
        const bool written = WriteAll(channel[1], numbers.data(), numbers.size() * sizeof(int32_t));
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::vector<char> bytes;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child did not end normally (status " << status << ")";
        return {};
    }
    std::vector<int32_t> numbers(bytes.size() / sizeof(int32_t));
    std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(int32_t));
    return numbers;
}
