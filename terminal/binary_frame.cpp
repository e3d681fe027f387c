/*
 * Builds the frame directly in the caller's buffer; a slice holding only 0x41 becomes 02, "41",
 * "43", 03 03, seven bytes.
 */
#include "terminal/binary_frame.h"

#include "core/text_utils.h"

size_t BuildHexFrame(const uint8_t* slice, size_t n, uint8_t* frame) {
    char* text = reinterpret_cast<char*>(frame);
    text[0] = 0x02;
    char* end = BytesToHex(slice, text + 1, n);
    const uint8_t check = static_cast<uint8_t>(XorChecksum(slice, static_cast<int>(n)) ^ 0x02);
    end = BytesToHex(&check, end, 1);
    end[0] = 0x03;
    end[1] = 0x03;
    return HexFrameSize(n);
}
