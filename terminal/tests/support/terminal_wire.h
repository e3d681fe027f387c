#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The device's side of the wire, written from the protocol's framing rules and kept apart
// from the engine's own code so the two check each other.

using WireBytes = std::vector<uint8_t>;

inline constexpr uint8_t kWireStx = 0x02;
inline constexpr uint8_t kWireEtx = 0x03;
inline constexpr uint8_t kWireEot = 0x04;
inline constexpr uint8_t kWireAck = 0x06;
inline constexpr uint8_t kWireSo = 0x0E;
inline constexpr uint8_t kWireSi = 0x0F;
inline constexpr uint8_t kWireNak = 0x15;

// STX, upper-case hex of the bytes, hex of (XOR of the bytes ^ 0x02), ETX ETX.
WireBytes HexFrame(const WireBytes& bytes);
// The first reply block: status, total as 16-bit little-endian, then data.
WireBytes ReplyBlock(uint8_t status, int total, const WireBytes& data);
// Decodes one binary frame; nothing when it is not well formed or its check is wrong.
std::optional<WireBytes> DecodeHexFrame(const WireBytes& frame);

// start, text, end, then the LRC (XOR of text and end byte).
WireBytes AsciiFrame(uint8_t start, const std::string& text, uint8_t end);
uint8_t Lrc(const WireBytes& bytes, size_t from, size_t to);

// Upper-case hexadecimal text of bytes, and bytes of such text.
std::string HexOf(const uint8_t* bytes, size_t count);
std::string HexOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesOfHex(const std::string& hex);

WireBytes operator+(WireBytes a, const WireBytes& b);
WireBytes Text(const std::string& text);
