/*
 * Connects a simulated terminal to the master side of a pseudo-terminal and moves bytes both ways,
 * at a limited rate when rate_ is positive. Pump does the reading and writing: input goes to
 * terminal.OnWire, and bytes queued in terminal.toAgent are written out from offset written_. The
 * waiting methods call Pump until their condition holds or time runs out, so nothing moves between
 * calls.
 */
#include "agent/tests/program/support/pty_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "agent/tests/program/support/agent_sandbox.h"

PtyTerminal::PtyTerminal(int masterFd, int bytesPerSecond)
    : fd_(masterFd), rate_(bytesPerSecond), lastTick_(NowMs()) {}

void PtyTerminal::Pump(int ms) {
    const long long until = NowMs() + ms;
    do {
        const long long now = NowMs();
        if (rate_ > 0) {
            // A line's worth of credit, capped so that idle time does not bank a burst.
            const double add = static_cast<double>(now - lastTick_) * rate_ / 1000.0;
            // The cap is 20 ms of traffic: at 11520 bytes per second a 2 ms turn adds 23 bytes and
            // the credit stops at 230, even after a second of idling. A positive rate has to be at
            // least 50, since a cap below one byte lets nothing through.
            const double cap = rate_ / 50.0;
            readCredit_ = std::min(readCredit_ + add, cap);
            writeCredit_ = std::min(writeCredit_ + add, cap);
        }
        lastTick_ = now;
        pollfd request{fd_, POLLIN, 0};
        const size_t pendingOut = terminal.toAgent.size() - written_;
        // Asking for POLLOUT with nothing to send would make poll return at once.
        if (pendingOut != 0) {
            request.events |= POLLOUT;
        }
        poll(&request, 1, 2);
        if (request.revents & POLLIN) {
            uint8_t chunk[4096];
            size_t want = sizeof chunk;
            if (rate_ > 0) {
                want = static_cast<size_t>(std::max(0.0, readCredit_));
                want = std::min(want, sizeof chunk);
            }
            if (want != 0) {
                const ssize_t n = read(fd_, chunk, want);
                if (n > 0) {
                    wire.insert(wire.end(), chunk, chunk + n);
                    bytesIn += static_cast<uint64_t>(n);
                    readCredit_ -= static_cast<double>(n);
                    terminal.OnWire(chunk, static_cast<size_t>(n));
                } else if (n < 0 && errno == EIO) {
                    // On Linux a read from the master fails with EIO when no slave is open any
                    // more.
                    hungUp = true;
                }
            }
        } else if (request.revents & (POLLHUP | POLLERR)) {
            hungUp = true;
        }
        // Counted again, so that bytes queued while the input was handled can go out in this turn.
        size_t pending = terminal.toAgent.size() - written_;
        if (pending != 0) {
            if (rate_ > 0) {
                pending = std::min(pending, static_cast<size_t>(std::max(0.0, writeCredit_)));
            }
            if (pending != 0) {
                const ssize_t n = write(fd_, terminal.toAgent.data() + written_, pending);
                if (n > 0) {
                    written_ += static_cast<size_t>(n);
                    bytesOut += static_cast<uint64_t>(n);
                    writeCredit_ -= static_cast<double>(n);
                }
            }
            if (written_ == terminal.toAgent.size()) {
                terminal.toAgent.clear();
                written_ = 0;
            }
        }
        // After a hang-up poll returns at once, and this sleep keeps the loop from spinning.
        if ((request.revents & (POLLIN | POLLOUT)) == 0) {
            usleep(rate_ > 0 ? 1000 : 500);
        }
    } while (NowMs() < until);
}

std::optional<peer::Msg> PtyTerminal::WaitFor(const std::function<bool(const peer::Msg&)>& match,
                                              int timeoutMs) {
    const long long until = NowMs() + timeoutMs;
    for (;;) {
        auto& messages = Messages();
        for (auto it = messages.begin(); it != messages.end(); ++it) {
            if (match(*it)) {
                // Copied first, because erase invalidates the iterator. Earlier messages that did
                // not match stay in the list for later calls.
                peer::Msg found = *it;
                messages.erase(it);
                return found;
            }
        }
        if (NowMs() >= until) {
            return std::nullopt;
        }
        Pump(5);
    }
}

bool PtyTerminal::WaitForHangUp(int timeoutMs) {
    const long long until = NowMs() + timeoutMs;
    while (!hungUp && NowMs() < until) {
        Pump(10);
    }
    return hungUp;
}

bool PtyTerminal::WaitForFrames(int count, int timeoutMs) {
    // Only frames that come during this call count: with five seen before, a count of 2 waits for
    // the seventh.
    const int start = terminal.framesSeen;
    const long long until = NowMs() + timeoutMs;
    while (terminal.framesSeen - start < count && NowMs() < until) {
        Pump(10);
    }
    return terminal.framesSeen - start >= count;
}
