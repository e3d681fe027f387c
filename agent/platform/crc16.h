#pragma once

#include <cstdint>

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, not reflected, no final XOR).
// A length of 0 or less gives 0xFFFF.
uint16_t Crc16Ccitt(const uint8_t* data, int32_t length);
