#pragma once
// What may stand where a program expects a regular file, for the tests of its readers: a FIFO
// that nothing writes to (a blocking open waits for ever), a link to /dev/zero (a device that
// never ends), and a sparse file one byte above a size limit (refused by its size alone; nothing
// of it is written or read).

#include <cstdint>
#include <string>

namespace coretest {

enum class TOddFile : uint8_t { Fifo, DevZeroLink, BeyondLimit };

// Makes the file at path, replacing any there; limit is the size a BeyondLimit file passes.
// A failure fails the running test.
void MakeOddFile(const std::string& path, TOddFile kind, uint64_t limit = 0);

}  // namespace coretest
