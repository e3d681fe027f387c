/*
 * Translates bytes to and from SLIP escaping in one pass per direction, building the result in a
 * vector and copying it into a new TBuffer. No state is kept between calls, so decoding needs the
 * whole frame body at once.
 */
#include "agent/network/slip_codec.h"

#include <vector>

TBuffer SlipEncode(const TBuffer& bytes) {
    const uint8_t* data = bytes.Data();
    std::vector<uint8_t> out;
    // Leaves room for some escapes: 260 bytes reserve 260 + 16 + 2 = 278. With more, the vector
    // just grows.
    out.reserve(bytes.Length() + bytes.Length() / 16 + 2);
    for (uint32_t i = 0; i < bytes.Length(); ++i) {
        const uint8_t b = data[i];
        if (b == kSlipEnd) {
            out.push_back(kSlipEsc);
            out.push_back(kSlipEscEnd);
        } else if (b == kSlipEsc) {
            out.push_back(kSlipEsc);
            out.push_back(kSlipEscEsc);
        } else {
            out.push_back(b);
        }
    }
    return TBuffer(out.data(), static_cast<uint32_t>(out.size()));
}

TBuffer SlipDecode(const TBuffer& bytes) {
    const uint8_t* data = bytes.Data();
    std::vector<uint8_t> out;
    out.reserve(bytes.Length());
    bool escaped = false;
    for (uint32_t i = 0; i < bytes.Length(); ++i) {
        const uint8_t b = data[i];
        if (b == kSlipEsc) {
            escaped = true;
        } else if (escaped) {
            if (b == kSlipEscEnd) {
                out.push_back(kSlipEnd);
            } else if (b == kSlipEscEsc) {
                out.push_back(kSlipEsc);
            }
            // Cleared for an unknown code too, so DB 41 42 decodes to 42 alone.
            escaped = false;
        } else {
            out.push_back(b);
        }
    }
    return TBuffer(out.data(), static_cast<uint32_t>(out.size()));
}
