/*
 * Clears the path, makes the requested kind of file there and turns a failed system call into a
 * test failure.
 */
#include "core/tests/support/odd_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace coretest {

void MakeOddFile(const std::string& path, TOddFile kind, uint64_t limit) {
    ::unlink(path.c_str());
    int result = 0;
    switch (kind) {
        case TOddFile::Fifo:
            result = ::mkfifo(path.c_str(), 0600);
            break;
        case TOddFile::DevZeroLink:
            result = ::symlink("/dev/zero", path.c_str());
            break;
        case TOddFile::BeyondLimit:
            std::ofstream(path, std::ios::binary).put('x');
            // Grows the one-byte file to limit + 1 bytes by a hole, so even 64 MiB needs no
            // writing.
            result = ::truncate(path.c_str(), static_cast<off_t>(limit + 1));
            break;
    }
    EXPECT_EQ(0, result) << path << ": " << std::strerror(errno);
}

}  // namespace coretest
