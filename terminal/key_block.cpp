/*
 * Lays out a key in a 56-byte record and writes it as a 120-character block, either readable or
 * encrypted with a MAC. The Build functions look up the codes first, then fill the record, format
 * it and wipe it. Both forms share the same layout and differ only in the body and the last 16
 * characters.
 */
#include "terminal/key_block.h"

#include <cstring>

#include "core/text_utils.h"
#include "terminal/des.h"
#include "terminal/secure_wipe.h"

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kBodySize = kKeyBlockRecordSize - kHeaderSize;  // 48 bytes
// 8 header characters plus 96 hexadecimal ones give 104; the 16 characters of the MAC end the
// block at 120.
constexpr size_t kMacOffset = kHeaderSize + 2 * kBodySize;       // character 104

}  // namespace

bool KeyTypeCodes(int keyType, const char*& usage, char& mode) {
    switch (keyType) {
        case kKeyTypePin:
            usage = "P0";
            mode = 'E';
            return true;
        case kKeyTypeMac:
            usage = "30";
            mode = 'G';
            return true;
        case kKeyTypeKlk:
            usage = "K0";
            mode = 'D';
            return true;
        default:
            return false;
    }
}

void FillKeyBlock(const char* usage, char mode, const uint8_t* key, uint8_t version,
                  uint8_t* record) {
    char* text = reinterpret_cast<char*>(record);
    // The digits 0120 are the length of the finished text, not of this record, and must match
    // kKeyBlockTextLength.
    std::memcpy(text, "A0120", 5);
    text[5] = usage[0];
    text[6] = usage[1];
    text[7] = 'T';
    text[8] = mode;
    // Fills bytes 9 to 24, right up to the version digits at 25.
    std::memset(text + 9, '0', 16);
    IntToDigits(version, text + 25, 2);
    text[27] = 'N';
    std::memcpy(text + 28, "0032", 4);
    // Always reads 16 bytes, so a shorter key must be extended by the caller.
    std::memcpy(record + 32, key, 16);
    // The filler brings the body to 48 bytes, six whole cipher blocks, so the CBC step adds no
    // padding.
    std::memset(record + 48, 0xFF, 8);
}

void FormatPlainKeyBlock(const uint8_t* record, char* out) {
    std::memcpy(out, record, kHeaderSize);
    BytesToHex(record + kHeaderSize, out + kHeaderSize, kBodySize);
    std::memset(out + kMacOffset, '0', 16);
}

void FormatWrappedKeyBlock(const uint8_t* record, const uint8_t* kbpk, char* out) {
    uint8_t encryptionKey[16];
    uint8_t macKey[16];
    for (int i = 0; i < 16; ++i) {
        // A kbpk byte of 0x10 gives 0x55 here and 0x5D in the MAC key.
        encryptionKey[i] = kbpk[i] ^ 0x45;
        macKey[i] = kbpk[i] ^ 0x4D;
    }
    // With the header as IV, a changed header also changes the ciphertext and the MAC.
    const uint8_t* iv = record;
    uint8_t ciphertext[kBodySize];
    uint8_t mac[8];
    TdesCbcEncrypt(iv, record + kHeaderSize, kBodySize, encryptionKey, encryptionKey + 8,
                   ciphertext);
    // The MAC covers the ciphertext, so encryption has to come first.
    TdesCbcMac(iv, ciphertext, kBodySize, macKey, macKey + 8, mac);
    std::memcpy(out, record, kHeaderSize);
    BytesToHex(ciphertext, out + kHeaderSize, kBodySize);
    BytesToHex(mac, out + kMacOffset, sizeof mac);
    SecureWipe(encryptionKey, sizeof encryptionKey);
    SecureWipe(macKey, sizeof macKey);
}

bool BuildPlainKeyBlock(const uint8_t* key, int keyType, uint8_t version, char* out) {
    const char* usage = nullptr;
    char mode = 0;
    if (!KeyTypeCodes(keyType, usage, mode)) {
        return false;
    }
    uint8_t record[kKeyBlockRecordSize];
    FillKeyBlock(usage, mode, key, version, record);
    FormatPlainKeyBlock(record, out);
    // The record holds the key in clear.
    SecureWipe(record, sizeof record);
    return true;
}

bool BuildWrappedKeyBlock(const uint8_t* kbpk, const uint8_t* key, int keyType, char* out) {
    const char* usage = nullptr;
    char mode = 0;
    if (!KeyTypeCodes(keyType, usage, mode)) {
        return false;
    }
    uint8_t record[kKeyBlockRecordSize];
    FillKeyBlock(usage, mode, key, 0, record);
    FormatWrappedKeyBlock(record, kbpk, out);
    SecureWipe(record, sizeof record);
    return true;
}
