/*
 * Moves bytes over a non-blocking serial descriptor that the connection owns, with poll doing the
 * waiting and a millisecond clock bounding it. RawWrite loops until all bytes are taken or time
 * runs out, while RawRead returns whatever arrives first, or 0 after a short wait. Failures of
 * both pass through Fail, which records the cause and answers -1.
 */
#include "agent/platform/posix_rs232_connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "agent/platform/posix_timer.h"

namespace {

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

void ClosePortDescriptor(int descriptor) {
    if (descriptor < 0) {
        return;
    }
    ::ioctl(descriptor, TIOCNXCL);
    ::close(descriptor);
}

// A baud of 0 is stored as 1 because RawWrite divides by it.
TPosixRS232Connection::TPosixRS232Connection(const std::string& logName, IFileSystem* logFileSystem,
                                             int descriptor, uint32_t baud)
    : TRS232Connection(logName, logFileSystem), descriptor_(descriptor), baud_(baud ? baud : 1) {}

TPosixRS232Connection::~TPosixRS232Connection() {
    ClosePortDescriptor(descriptor_);
}

int32_t TPosixRS232Connection::Fail(int errnoValue) {
    SetLastResult(ErrorWithCause(kResultConnectionClosed, kResultPlatformErrorBase + errnoValue));
    return -1;
}

// The overall limit grows with the length: 960 bytes at 9600 baud get 1000 + 960 * 20000 / 9600 =
// 3000 ms.
int32_t TPosixRS232Connection::RawWrite(const uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const uint32_t start = MonotonicMilliseconds();
    // Ten bits a character on the line, twice over for slack.
    const int64_t limit =
        kWriteStallMs + static_cast<int64_t>(length) * 20000 / static_cast<int64_t>(baud_);
    int64_t lastProgress = 0;  // milliseconds since start
    int32_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(descriptor_, data + done, static_cast<size_t>(length - done));
        const int error = n < 0 ? errno : 0;  // before the clock is read
        // The cast keeps the difference to 32 bits, so it survives a wrap of the counter: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        const int64_t now = static_cast<uint32_t>(MonotonicMilliseconds() - start);
        if (n > 0) {
            done += static_cast<int32_t>(n);
            lastProgress = now;
            continue;
        }
        if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
            return Fail(error);
        }
        // The earlier deadline counts: with a limit of 3000 and the last progress at 2500, waiting
        // ends at 3000, not 3500.
        const int64_t until = std::min(limit, lastProgress + kWriteStallMs);
        if (now >= until) {
            return Fail(ETIMEDOUT);
        }
        pollfd request{descriptor_, POLLOUT, 0};
        const int ready = ::poll(&request, 1, static_cast<int>(until - now));
        if (ready < 0 && errno != EINTR) {
            return Fail(errno);
        }
        if (ready > 0 && (request.revents & kHangUpEvents) != 0) {
            return Fail(EIO);
        }
    }
    return done;
}

int32_t TPosixRS232Connection::RawRead(uint8_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const uint32_t start = MonotonicMilliseconds();
    pollfd request{descriptor_, POLLIN, 0};
    for (;;) {
        const uint32_t elapsed = MonotonicMilliseconds() - start;
        // After an interrupted poll only the rest of the 10 ms is waited, and 0 once they have
        // passed.
        const int wait = elapsed < kReadTimeoutMs ? static_cast<int>(kReadTimeoutMs - elapsed) : 0;
        const int ready = ::poll(&request, 1, wait);
        if (ready > 0) {
            break;
        }
        if (ready == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return Fail(errno);
        }
    }
    if ((request.revents & POLLNVAL) != 0) {
        return Fail(EBADF);
    }
    // The read is tried even when a hang-up is flagged, so bytes that arrived before it are still
    // delivered.
    const ssize_t n = ::read(descriptor_, buffer, static_cast<size_t>(size));
    if (n > 0) {
        return static_cast<int32_t>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
        (request.revents & kHangUpEvents) == 0) {
        return 0;
    }
    // End of file on a terminal, or an error: the line hung up.
    return Fail(n < 0 ? errno : EIO);
}
