#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "agent/platform/program_update.h"
#include "agent/platform/system.h"

void TPCSystem::Exit() {
    std::exit(0);
}

TResult TPCSystem::SelfUpdate() {
    std::string path;
    ExePath(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return TResult(kResultNotSupported);
    }
    return InstallProgramUpdate(slash == 0 ? std::string("/") : path.substr(0, slash),
                                path.substr(slash + 1));
}

TResult TPCSystem::SetDateTime(uint32_t date, uint32_t time) {
    std::tm local{};
    local.tm_year = static_cast<int>(date / 10000) - 1900;
    local.tm_mon = static_cast<int>(date / 100 % 100) - 1;
    local.tm_mday = static_cast<int>(date % 100);
    local.tm_hour = static_cast<int>(time / 10000);
    local.tm_min = static_cast<int>(time / 100 % 100);
    local.tm_sec = static_cast<int>(time % 100);
    local.tm_isdst = -1;
    const std::tm asked = local;
    const std::time_t when = std::mktime(&local);
    // mktime carries what overflows (31 April becomes 1 May, a skipped hour the next one): a
    // date or time that does not exist changes nothing.
    if (when == static_cast<std::time_t>(-1) || local.tm_year != asked.tm_year ||
        local.tm_mon != asked.tm_mon || local.tm_mday != asked.tm_mday ||
        local.tm_hour != asked.tm_hour || local.tm_min != asked.tm_min ||
        local.tm_sec != asked.tm_sec) {
        return ErrorWithCause(kResultNotSupported, EINVAL);
    }
    const timespec now{when, 0};
    if (clock_settime(CLOCK_REALTIME, &now) != 0) {
        return ResultWithErrno(kResultNotSupported);  // EPERM without the right to set the clock
    }
    return TResult::Success();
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
