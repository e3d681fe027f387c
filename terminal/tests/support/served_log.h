// A terminal's event log as the simulator serves it: the records of a log file (its header up to
// the NUL byte taken off), chosen for each search by the period and the event mask asked for,
// and handed out in blocks of whole records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/tests/support/terminal_wire.h"

// The viewer's block buffer holds 1024 bytes: no block is longer.
inline constexpr size_t kServedLogBlockLimit = 1024;

struct ServedLog {
    WireBytes records;
    std::string problem;  // why the bytes cannot be served; empty when they can
};

// The records of a log file: event records (4-byte time, event number, data length, data) after
// a header that ends with its NUL byte and is at most 256 bytes long, the NUL counted. An empty
// file, one without the NUL, one with a longer header (an encrypted log) and one whose last
// record runs past its end are refused.
ServedLog ServedLogOfFile(const WireBytes& file);

// The blocks that answer a search. start: the payload of its first log request (0, the 32-byte
// event mask, from and to as seconds since 1990, little-endian, 1); the records whose time lies
// in from..to and whose event number the mask holds, in their order, whole records a block.
std::vector<WireBytes> ServedLogBlocks(const WireBytes& records, const WireBytes& start,
                                       size_t blockLimit = kServedLogBlockLimit);
