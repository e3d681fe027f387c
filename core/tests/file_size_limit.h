#pragma once
// Runs a piece of test code with writes limited to a file size, as a full disk would refuse
// them: a write beyond the limit fails with EFBIG instead of raising SIGXFSZ.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

template <typename Body>
void WithFileSizeLimit(rlim_t limit, Body body) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    rlimit limited = saved;
    limited.rlim_cur = limit;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
    body();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
}
