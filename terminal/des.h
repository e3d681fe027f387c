#pragma once

#include <cstddef>
#include <cstdint>

// DES and two-key triple DES on 8-byte blocks over caller-owned memory. Keys are 8 bytes
// (parity bits ignored); a double-length key is K1 then K2. Every output may be its input.

void DesEncrypt(const uint8_t* block, const uint8_t* key, uint8_t* out);
void DesDecrypt(const uint8_t* block, const uint8_t* key, uint8_t* out);

// Encrypt with K1, decrypt with K2, encrypt with K1.
void TdesEncrypt(const uint8_t* block, const uint8_t* k1, const uint8_t* k2, uint8_t* out);

// CBC encryption; a last partial block is padded with zero bytes, so out holds count rounded
// up to a multiple of 8.
void TdesCbcEncrypt(const uint8_t* iv, const uint8_t* data, size_t count, const uint8_t* k1,
                    const uint8_t* k2, uint8_t* out);

// CBC-MAC: all 8 bytes of the last CBC block (zero-padded data).
void TdesCbcMac(const uint8_t* iv, const uint8_t* data, size_t count, const uint8_t* k1,
                const uint8_t* k2, uint8_t* out);
