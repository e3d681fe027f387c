/*
 * Ends the process, fills random bytes and names the system, while self-update and clock setting
 * answer kResultNotSupported.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "agent/platform/system.h"

void TPCSystem::Exit() {
    std::exit(0);
}

// Replacing the running program with an unchecked file is not offered.
TResult TPCSystem::SelfUpdate() {
    return TResult(kResultNotSupported);
}

// The agent does not set the machine's clock.
TResult TPCSystem::SetDateTime(uint32_t, uint32_t) {
    return TResult(kResultNotSupported);
}

TResult TPCSystem::RandomBytes(uint8_t* out) {
    if (!out) {
        return TResult(kResultMissingArgument);
    }
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked: after 5, the next call asks for 3 at out + 5.
    // The caller's buffer must hold 8 bytes.
    while (filled < 8) {
        const ssize_t n = getrandom(out + filled, 8 - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ResultWithErrno(kResultNotSupported);
        }
        filled += static_cast<size_t>(n);
    }
    return TResult::Success();
}

void TPCSystem::SystemName(std::string& out, int32_t size) {
    const std::string name = "PC system";
    // A size of 5 gives "PC sy".
    out = size <= 0 ? std::string() : name.substr(0, static_cast<size_t>(size));
}
