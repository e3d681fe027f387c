/*
 * Implements an open file on a POSIX descriptor that the object owns until its destructor closes
 * it. Positions and sizes are 32-bit, and failures are answered with -1.
 */
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "agent/platform/pc_file_system.h"

TPCFile::TPCFile(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)) {}

TPCFile::~TPCFile() {
    close(descriptor_);
}

// Only an interrupted call is repeated, so fewer than count bytes may come back; 0 for a positive
// count means end of file.
int32_t TPCFile::Read(uint8_t* buffer, int32_t count) {
    if (count < 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = read(descriptor_, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

// Writes everything unless the descriptor fails; a failure after some bytes answers those.
int32_t TPCFile::Write(const uint8_t* buffer, int32_t count) {
    if (count < 0) {
        return -1;
    }
    int32_t written = 0;
    while (written < count) {
        const ssize_t n =
            write(descriptor_, buffer + written, static_cast<size_t>(count - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return written > 0 ? written : -1;
        }
        written += static_cast<int32_t>(n);
    }
    return written;
}

namespace {
// An offset above INT32_MAX does not fit the result and is reported as an error instead of being
// cut.
int32_t PositionOrError(off_t position) {
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}
}  // namespace

int32_t TPCFile::Seek(int32_t position) {
    return PositionOrError(lseek(descriptor_, position, SEEK_SET));
}

int32_t TPCFile::Tell() {
    return PositionOrError(lseek(descriptor_, 0, SEEK_CUR));
}

int32_t TPCFile::Size() {
    // The size is found by moving to the end, so the current offset is saved first and restored
    // afterwards.
    const off_t current = lseek(descriptor_, 0, SEEK_CUR);
    if (current < 0) {
        return -1;
    }
    const off_t end = lseek(descriptor_, 0, SEEK_END);
    lseek(descriptor_, current, SEEK_SET);
    return PositionOrError(end);
}
