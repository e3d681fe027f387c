#pragma once
// Numbers in unaligned memory, in a fixed byte order.

#include <cstdint>

uint16_t GetU16LE(const void* bytes);
uint32_t GetU32LE(const void* bytes);
void PutU16LE(void* bytes, uint16_t value);
void PutU32LE(void* bytes, uint32_t value);
uint16_t GetU16BE(const void* bytes);
uint32_t GetU32BE(const void* bytes);
void PutU16BE(void* bytes, uint16_t value);
void PutU32BE(void* bytes, uint32_t value);

void LoadU16FromLE(uint16_t* variable, const void* bytes);
void LoadU32FromLE(uint32_t* variable, const void* bytes);
void LoadU16FromBE(uint16_t* variable, const void* bytes);
void LoadU32FromBE(uint32_t* variable, const void* bytes);
void StoreU16AsLE(void* bytes, const uint16_t* variable);
void StoreU32AsLE(void* bytes, const uint32_t* variable);

// Host order, byte by byte, so the memory need not be aligned.
uint16_t LoadU16(const void* bytes);
uint32_t LoadU32(const void* bytes);
void StoreU16(void* bytes, uint16_t value);
void StoreU32(void* bytes, uint32_t value);
void Copy2Bytes(void* destination, const void* source);
void Copy4Bytes(void* destination, const void* source);
void Clear2Bytes(void* bytes);
void Clear4Bytes(void* bytes);
// 0 equal, 1 when number is smaller than the stored one, -1 when larger.
int CompareStoredU16(uint16_t number, const void* stored);
int CompareStoredU32(uint32_t number, const void* stored);

bool HostIsBigEndian();
