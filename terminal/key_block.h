#pragma once

#include <cstddef>
#include <cstdint>

// The 56-byte key-block record and the 120-character key block in which double-length keys
// travel to a PIN pad. Outputs are not terminated.

inline constexpr size_t kKeyBlockRecordSize = 56;
inline constexpr size_t kKeyBlockTextLength = 120;

// Key types of the key-loading commands.
inline constexpr int kKeyTypePin = 0;
inline constexpr int kKeyTypeMac = 1;
inline constexpr int kKeyTypeKlk = 2;

// The usage code (two characters) and mode code of a key type; false for an unknown type.
bool KeyTypeCodes(int keyType, const char*& usage, char& mode);

// usage: two characters; key: 16 bytes; version: written as two decimal digits.
void FillKeyBlock(const char* usage, char mode, const uint8_t* key, uint8_t version,
                  uint8_t* record);

// Record bytes 0-7 as they are, bytes 8-55 as hexadecimal text, then sixteen "0".
void FormatPlainKeyBlock(const uint8_t* record, char* out);

// Record bytes 0-7 as they are (also the IV), the triple-DES CBC encryption of bytes 8-55 as
// hexadecimal text, then the CBC-MAC of that ciphertext; both keys are variants of the
// 16-byte key-block protection key (XOR 0x45 for encryption, 0x4D for the MAC).
void FormatWrappedKeyBlock(const uint8_t* record, const uint8_t* kbpk, char* out);

// FillKeyBlock with the codes of the key type, then the plain form; false (nothing written)
// for an unknown key type.
bool BuildPlainKeyBlock(const uint8_t* key, int keyType, uint8_t version, char* out);

// FillKeyBlock with the codes of the key type and version 0, then the wrapped form under
// kbpk; false (nothing written) for an unknown key type.
bool BuildWrappedKeyBlock(const uint8_t* kbpk, const uint8_t* key, int keyType, char* out);
