/*
 * Builds and checks both framings without keeping state between calls. HexFrame sends each byte as
 * two hex digits, so no data byte can look like STX or ETX, and DecodeHexFrame reverses it,
 * recomputing the check from the same 0x02 seed. AsciiFrame sends text unchanged and ends with a
 * raw XOR byte. ReplyBlock only lays out content and adds no framing.
 */
#include "terminal/tests/support/terminal_wire.h"

namespace {

void AppendHex(WireBytes& out, uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    out.push_back(static_cast<uint8_t>(digits[byte >> 4]));
    out.push_back(static_cast<uint8_t>(digits[byte & 15]));
}

// Returns -1 for anything but 0-9 and A-F, so lower-case digits make DecodeHexFrame refuse the
// frame.
int HexValue(uint8_t ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

}  // namespace

WireBytes HexFrame(const WireBytes& bytes) {
    WireBytes frame{kWireStx};
    // The seed puts STX into the check: the single byte 0x45 gives 0x47, sent as "4547" between
    // STX and ETX ETX.
    uint8_t check = 0x02;
    for (uint8_t b : bytes) {
        AppendHex(frame, b);
        check ^= b;
    }
    AppendHex(frame, check);
    frame.push_back(kWireEtx);
    frame.push_back(kWireEtx);
    return frame;
}

WireBytes ReplyBlock(uint8_t status, int total, const WireBytes& data) {
    WireBytes block;
    block.reserve(data.size() + 3);
    // total comes from the caller and need not equal data.size(); 300 (0x012C) goes out as 2C 01.
    block.push_back(status);
    block.push_back(static_cast<uint8_t>(total & 0xFF));
    block.push_back(static_cast<uint8_t>((total >> 8) & 0xFF));
    for (uint8_t b : data) {
        block.push_back(b);
    }
    return block;
}

std::optional<WireBytes> DecodeHexFrame(const WireBytes& frame) {
    const size_t size = frame.size();
    // Five bytes is the frame of empty data: STX, two check digits, ETX ETX. This minimum also
    // guarantees that bytes.back() below has an element.
    if (size < 5 || frame[0] != kWireStx || frame[size - 2] != kWireEtx ||
        frame[size - 1] != kWireEtx || (size - 3) % 2 != 0) {
        return std::nullopt;
    }
    WireBytes bytes;  // the data followed by the check
    for (size_t i = 1; i + 1 < size - 1; i += 2) {
        const int high = HexValue(frame[i]);
        const int low = HexValue(frame[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    const uint8_t check = bytes.back();
    bytes.pop_back();
    uint8_t expected = 0x02;
    for (uint8_t b : bytes) {
        expected ^= b;
    }
    if (check != expected) {
        return std::nullopt;
    }
    return bytes;
}

uint8_t Lrc(const WireBytes& bytes, size_t from, size_t to) {
    uint8_t lrc = 0;
    // Covers from up to but not including to, and stops at the end of the buffer.
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        lrc ^= bytes[i];
    }
    return lrc;
}

WireBytes AsciiFrame(uint8_t start, const std::string& text, uint8_t end) {
    WireBytes frame;
    frame.reserve(text.size() + 3);
    frame.push_back(start);
    // Seeding with end counts it in the check, while start stays out. "AB" with end 0x03 gives
    // 0x00, so the check byte can be any value.
    uint8_t lrc = end;
    for (char ch : text) {
        frame.push_back(static_cast<uint8_t>(ch));
        lrc ^= static_cast<uint8_t>(ch);
    }
    frame.push_back(end);
    frame.push_back(lrc);
    return frame;
}

WireBytes operator+(WireBytes a, const WireBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

WireBytes Text(const std::string& text) {
    return WireBytes(text.begin(), text.end());
}

std::string HexOf(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
    return HexOf(bytes.data(), bytes.size());
}

std::vector<uint8_t> BytesOfHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // A last digit without a partner is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}
