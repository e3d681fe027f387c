/*
 * Reads and writes 16- and 32-bit integers at any address, in little-endian, big-endian or host
 * order. The fixed-order functions assemble and split values with shifts, so their result is the
 * same on every host; the host-order ones copy the raw bytes. The variants that take a variable by
 * pointer are thin wrappers over the others. No length is checked: the caller supplies as many
 * bytes as the width needs.
 */
#include "core/byte_order.h"

#include <cstring>

namespace {
const uint8_t* In(const void* p) {
    return static_cast<const uint8_t*>(p);
}
uint8_t* Out(void* p) {
    return static_cast<uint8_t*>(p);
}
}  // namespace

uint16_t GetU16LE(const void* bytes) {
    return static_cast<uint16_t>(In(bytes)[0] | (In(bytes)[1] << 8));
}

uint32_t GetU32LE(const void* bytes) {
    const uint8_t* b = In(bytes);
    // Each byte is widened before its shift, since a plain uint8_t would be promoted to signed int
    // and 0x80 << 24 does not fit there. Bytes 78 56 34 12 give 0x12345678.
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

void PutU16LE(void* bytes, uint16_t value) {
    Out(bytes)[0] = static_cast<uint8_t>(value);
    Out(bytes)[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32LE(void* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The cast keeps only the low eight bits of the shifted value.
        Out(bytes)[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint16_t GetU16BE(const void* bytes) {
    return static_cast<uint16_t>((In(bytes)[0] << 8) | In(bytes)[1]);
}

uint32_t GetU32BE(const void* bytes) {
    const uint8_t* b = In(bytes);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

void PutU16BE(void* bytes, uint16_t value) {
    Out(bytes)[0] = static_cast<uint8_t>(value >> 8);
    Out(bytes)[1] = static_cast<uint8_t>(value);
}

void PutU32BE(void* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78.
        Out(bytes)[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
    }
}

void LoadU16FromLE(uint16_t* variable, const void* bytes) {
    *variable = GetU16LE(bytes);
}

void LoadU32FromLE(uint32_t* variable, const void* bytes) {
    *variable = GetU32LE(bytes);
}

void LoadU16FromBE(uint16_t* variable, const void* bytes) {
    *variable = GetU16BE(bytes);
}

void LoadU32FromBE(uint32_t* variable, const void* bytes) {
    *variable = GetU32BE(bytes);
}

void StoreU16AsLE(void* bytes, const uint16_t* variable) {
    PutU16LE(bytes, *variable);
}

void StoreU32AsLE(void* bytes, const uint32_t* variable) {
    PutU32LE(bytes, *variable);
}

uint16_t LoadU16(const void* bytes) {
    uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

uint32_t LoadU32(const void* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void StoreU16(void* bytes, uint16_t value) {
    std::memcpy(bytes, &value, sizeof value);
}

void StoreU32(void* bytes, uint32_t value) {
    std::memcpy(bytes, &value, sizeof value);
}

void Copy2Bytes(void* destination, const void* source) {
    // memmove, so the two ranges may overlap.
    std::memmove(destination, source, 2);
}

void Copy4Bytes(void* destination, const void* source) {
    std::memmove(destination, source, 4);
}

void Clear2Bytes(void* bytes) {
    std::memset(bytes, 0, 2);
}

void Clear4Bytes(void* bytes) {
    std::memset(bytes, 0, 4);
}

int CompareStoredU16(uint16_t number, const void* stored) {
    const uint16_t other = LoadU16(stored);
    // The sign is the reverse of strcmp's: 3 against a stored 5 gives 1.
    return number == other ? 0 : (number < other ? 1 : -1);
}

int CompareStoredU32(uint32_t number, const void* stored) {
    const uint32_t other = LoadU32(stored);
    return number == other ? 0 : (number < other ? 1 : -1);
}

bool HostIsBigEndian() {
    const uint32_t one = 1;
    uint8_t first;
    // The lowest-addressed byte of 1 is 1 on a little-endian host and 0 on a big-endian one.
    std::memcpy(&first, &one, 1);
    return first == 0;
}
