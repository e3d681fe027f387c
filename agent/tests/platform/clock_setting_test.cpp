// SetDateTime, always in a child process that gave up the right to set the clock: the tests
// run as root, and the machine's clock must never change. The kernel's refusal and the refusal
// of dates and times that do not exist tell apart by their causes.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <vector>

#include "agent/platform/posix_system.h"
#include "agent/tests/platform/support/child_process.h"

namespace {

// Removes CAP_SYS_TIME from the calling process's effective, permitted and inheritable sets;
// whether it is gone from the first two.
bool GiveUpTheClock() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    const unsigned word = CAP_SYS_TIME / 32;
    const uint32_t bit = 1u << (CAP_SYS_TIME % 32);
    if (syscall(SYS_capget, &header, sets) != 0) {
        return false;
    }
    sets[word].effective &= ~bit;
    sets[word].permitted &= ~bit;
    sets[word].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, sets) != 0) {
        return false;
    }
    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, now) == 0 && (now[word].effective & bit) == 0 &&
           (now[word].permitted & bit) == 0;
}

struct ClockRow {
    const char* name;
    uint32_t date;
    uint32_t time;
    int32_t cause;  // EPERM: the kernel refused; EINVAL: refused before asking it
};

TEST(SetDateTimeTest, RefusedWithoutTheRightAndForDatesThatDoNotExist) {
    TPosixSystem system;
    uint32_t today = 0;
    uint32_t now = 0;
    ASSERT_TRUE(system.GetDateTime(&today, &now).Ok());
    const ClockRow rows[] = {
        // First, and the time it is: the kernel must refuse it before any other row is tried.
        {"now", today, now, EPERM},
        {"29 February of a leap year", 20280229, 120000, EPERM},
        {"the last second of a year", 20261231, 235959, EPERM},
        {"midnight", 20260101, 0, EPERM},
        {"month 13", 20261301, 120000, EINVAL},
        {"month 0", 20260001, 120000, EINVAL},
        {"day 0", 20260100, 120000, EINVAL},
        {"31 April", 20260431, 120000, EINVAL},
        {"29 February of another year", 20270229, 120000, EINVAL},
        {"hour 24", 20260101, 240000, EINVAL},
        {"minute 60", 20260101, 126000, EINVAL},
        {"second 60", 20260101, 120060, EINVAL},
    };
    const std::vector<int32_t> answers = NumbersFromChild([&] {
        std::vector<int32_t> out;
        if (!GiveUpTheClock()) {
            return out;
        }
        for (const ClockRow& row : rows) {
            const TResult result = system.SetDateTime(row.date, row.time);
            out.push_back(result.Code());
            out.push_back(result.Cause().Code());
            if (&row == rows && result.Cause().Code() != EPERM) {
                break;
            }
        }
        return out;
    });
    ASSERT_EQ(answers.size(), 2 * std::size(rows))
        << "the child kept the right to set the clock, or the kernel took the first row";
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(answers[2 * i], kResultNotSupported);
        EXPECT_EQ(answers[2 * i + 1], rows[i].cause);
    }
}

}  // namespace
