#pragma once

#include <cstddef>
#include <cstdint>

// Binary framing of one request slice: STX, the slice as upper-case hexadecimal text, the
// check (XOR of the slice bytes XOR 0x02) as two hexadecimal characters, ETX ETX.

inline constexpr int kMaxSliceBytes = 124;
inline constexpr size_t kMaxFrameBytes = 2 * kMaxSliceBytes + 5;

inline constexpr size_t HexFrameSize(size_t sliceBytes) {
    return 2 * sliceBytes + 5;
}

// Writes HexFrameSize(n) bytes into frame and returns that size.
size_t BuildHexFrame(const uint8_t* slice, size_t n, uint8_t* frame);
