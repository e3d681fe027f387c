#include <algorithm>
#include <cstring>

#include "core/text_utils.h"
#include "terminal/key_block.h"
#include "terminal/secure_wipe.h"
#include "terminal/smart_pad.h"

namespace {

constexpr uint8_t kCommandSendParameters = 0xEA;
constexpr uint8_t kCommandReadParameters = 0xA5;
constexpr uint8_t kCommandLogRead = 0xA7;
constexpr uint8_t kCommandSerialNumber = 0xA2;
constexpr uint8_t kCommandLoadKey = 0xE9;

constexpr uint32_t kSendParametersTimeout = 45000;
constexpr uint32_t kReadParametersTimeout = 2500;
constexpr uint32_t kStartLogTimeout = 12000;
constexpr uint32_t kNextLogTimeout = 3000;
constexpr uint32_t kCommandTimeout = 4000;
constexpr uint32_t kLoadKeyTimeout = 12000;

constexpr size_t kLogMaskSize = 32;
constexpr char kKeySetting[] = "010";

// Binary-mode slot byte, ASCII-mode slots of an 8-byte key, ASCII-mode slot of a 16-byte key.
struct KeySlots {
    uint8_t binarySlot;
    int singleSlots[3];
    // Entries of singleSlots past this count are padding: {1, 2, 0} with a count of 2 loads slots
    // 1 and 2 but not slot 0.
    int singleSlotCount;
    int doubleSlot;
};

// Indexed directly by keyType, so the rows must keep the order of the key type constants.
constexpr KeySlots kKeySlots[] = {
    {0x00, {1, 2, 0}, 2, 6},   // PIN key
    {0x01, {0, 3, 4}, 3, 0},   // MAC key
    {0x08, {0, 0, 0}, 0, 15},  // KLK
};

constexpr int kSlot9 = 9;
// Goes to LoadKeyBlock() as a keyType to select the wrapped block. It has no row in kKeySlots and
// must not be used as an index there.
constexpr int kPseudoKeyTypeWrappedSlot9 = 9;

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// No length comes with the mask, so a given one must hold 32 bytes. Null selects a mask with every
// bit set.
void PutMask(uint8_t* out, const uint8_t* mask) {
    if (mask != nullptr) {
        std::memcpy(out, mask, kLogMaskSize);
    } else {
        std::memset(out, 0xFF, kLogMaskSize);
    }
}

}  // namespace

bool TSmartPad::SendParameters(const uint8_t* bytes, int32_t count) {
    // The payload and its 3-byte header must fit the request buffer: refuse before copying.
    if (Mode != TFraming::Binary || count < 0 || count > kMaxParameterPacket ||
        (count > 0 && bytes == nullptr)) {
        ResultCode = kNotAvailable;
        return false;
    }
    SetBinaryRequest(kCommandSendParameters, bytes, count);
    Link().ResponseTimeout = kSendParametersTimeout;
    Execute();
    return ResultCode == 0;
}

bool TSmartPad::ReadParameters(const uint8_t** data, int32_t* length, bool first) {
    if (Mode != TFraming::Binary || data == nullptr || length == nullptr) {
        ResultCode = kNotAvailable;
        return false;
    }
    *data = nullptr;
    *length = 0;
    const uint8_t which = first ? 0 : 1;
    SetBinaryRequest(kCommandReadParameters, &which, 1);
    Link().ResponseTimeout = kReadParametersTimeout;
    Execute();
    const int32_t received = ReplyLength();
    if (received == 0 && ResultCode != 0) {
        return false;
    }
    // Data counts as success whatever the status byte said.
    ResultCode = 0;
    *data = reply_.get();
    *length = received;
    return true;
}

bool TSmartPad::LogRead(const uint8_t* payload, int32_t count, uint32_t timeout, uint8_t* buffer,
                        int32_t capacity, int32_t* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (Mode != TFraming::Binary || buffer == nullptr || length == nullptr || capacity < 0) {
        ResultCode = kNotAvailable;
        return false;
    }
    SetBinaryRequest(kCommandLogRead, payload, count);
    Link().ResponseTimeout = timeout;
    Execute();
    if (ResultCode != 0) {
        return false;
    }
    const int32_t copied = std::min(ReplyLength(), capacity);
    std::memcpy(buffer, reply_.get(), static_cast<size_t>(copied));
    *length = copied;
    return true;
}

bool TSmartPad::StartLogRead(uint32_t from, uint32_t to, const uint8_t* mask, uint8_t* buffer,
                             int32_t capacity, int32_t* length) {
    // 42 bytes: a zero byte, the mask at 1, from at 33, to at 37 and a closing 0x01 at 41.
    uint8_t payload[1 + kLogMaskSize + 4 + 4 + 1];
    payload[0] = 0x00;
    PutMask(payload + 1, mask);
    PutU32(payload + 1 + kLogMaskSize, from);
    PutU32(payload + 5 + kLogMaskSize, to);
    payload[9 + kLogMaskSize] = 0x01;
    return LogRead(payload, sizeof payload, kStartLogTimeout, buffer, capacity, length);
}

bool TSmartPad::NextLogRead(const uint8_t* mask, uint8_t* buffer, int32_t capacity,
                            int32_t* length) {
    uint8_t payload[1 + kLogMaskSize];
    payload[0] = 0x01;
    PutMask(payload + 1, mask);
    return LogRead(payload, sizeof payload, kNextLogTimeout, buffer, capacity, length);
}

bool TSmartPad::ReadSerialNumber(char (&serial)[13]) {
    std::memcpy(serial, "000000000000", 13);
    if (Mode == TFraming::Binary) {
        SetBinaryRequest(kCommandSerialNumber, nullptr, 0);
        Link().ResponseTimeout = kCommandTimeout;
        Execute();
        if (ResultCode != 0 || ReplyLength() < 16 || reply_[0] != '*') {
            return false;
        }
        std::memcpy(serial, reply_.get() + 1, 12);
        return true;
    }
    SetAsciiRequest("06", 2);
    Link().ResponseTimeout = kCommandTimeout;
    Execute();
    if (replyLength_ < 18) {
        return false;
    }
    // Digits of the text (the end byte and check byte excluded, the echoed "06" too),
    // right-aligned behind the "C"; only the last eleven fit.
    std::memcpy(serial, "C00000000000", 13);
    int position = 11;
    for (int32_t i = replyLength_ - 3; i >= 2 && position >= 1; --i) {
        const char ch = static_cast<char>(reply_[i]);
        if (ch >= '0' && ch <= '9') {
            serial[position--] = ch;
        }
    }
    return true;
}

bool TSmartPad::WriteSerialNumber(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // SI, "05", "00000", the text, SO and the check byte must fit the request buffer.
    if (Mode != TFraming::Ascii || text == nullptr ||
        length + 10 > static_cast<size_t>(kBufferSize)) {
        ResultCode = kNotAvailable;
        return false;
    }
    char body[kBufferSize];
    std::memcpy(body, "0500000", 7);
    std::memcpy(body + 7, text, length);
    SetAsciiRequest(body, 7 + length);
    Link().ResponseTimeout = kCommandTimeout;
    Execute();
    return replyLength_ >= 10;
}

bool TSmartPad::ReadSetting(char (&setting)[4]) {
    setting[0] = '\0';
    if (Mode != TFraming::Ascii) {
        ResultCode = kNotAvailable;
        return false;
    }
    Link().ResponseTimeout = kCommandTimeout;
    return ReadSettingExchange(setting);
}

bool TSmartPad::ReadSettingExchange(char (&setting)[4]) {
    setting[0] = '\0';
    SetAsciiRequest("18", 2);
    Execute();
    if (replyLength_ < 5) {
        ResultCode = kNotAvailable;
        return false;
    }
    ResultCode = 0;
    std::memcpy(setting, reply_.get() + 2, 3);
    setting[3] = '\0';
    return true;
}

bool TSmartPad::WriteSetting(const char* setting) {
    if (Mode != TFraming::Ascii || setting == nullptr || std::strlen(setting) < 3) {
        ResultCode = kNotAvailable;
        return false;
    }
    const char body[] = {'1', '7', setting[0], setting[1], setting[2]};
    SetAsciiRequest(body, sizeof body);
    Link().ResponseTimeout = kCommandTimeout;
    Execute();
    return ResultCode == 0;
}

bool TSmartPad::LoadKeyBlock(const uint8_t* key, int keyLength, int keyType, int slot,
                             uint8_t version, const uint8_t* slot9Key) {
    const bool slotFits = keyType == kKeyTypeKlk ? slot == 15 : (slot >= 0 && slot <= 9);
    if (Mode != TFraming::Ascii || key == nullptr || (keyLength != 8 && keyLength != 16) ||
        !slotFits || (keyType == kPseudoKeyTypeWrappedSlot9 && slot9Key == nullptr)) {
        ResultCode = kNotAvailable;
        return false;
    }
    char body[3 + kKeyBlockTextLength];
    body[0] = '0';
    body[1] = '2';
    body[2] = keyType == kKeyTypeKlk ? 'F' : static_cast<char>('0' + slot);
    size_t length = 3;
    bool built = true;
    if (keyLength == 8) {
        BytesToHex(key, body + 3, 8);
        length += 16;
    } else {
        built = keyType == kPseudoKeyTypeWrappedSlot9
                    ? BuildWrappedKeyBlock(key, slot9Key, kKeyTypeKlk, body + 3)
                    : BuildPlainKeyBlock(key, keyType, version, body + 3);
        length += kKeyBlockTextLength;
    }
    if (!built) {
        SecureWipe(body, sizeof body);
        ResultCode = kNotAvailable;
        return false;
    }
    SetAsciiRequest(body, length);
    SecureWipe(body, sizeof body);
    Execute();
    bool confirmed = false;
    if (keyLength == 8) {
        // The PIN pad repeats the request from "02" to the check byte.
        confirmed = replyLength_ >= 21 && std::memcmp(reply_.get(), request_.get() + 1, 21) == 0;
    } else {
        confirmed = replyLength_ >= 3 && reply_[2] == '0';
    }
    ResultCode = confirmed ? 0 : kKeyNotConfirmed;
    return confirmed;
}

bool TSmartPad::LoadKey(const uint8_t* key, int keyLength, int keyType, uint8_t version,
                        const uint8_t* slot9Key) {
    struct WipeOnExit {
        TSmartPad& pad;
        ~WipeOnExit() { pad.WipeBuffers(); }
    } wipe{*this};

    if (key == nullptr || (keyLength != 8 && keyLength != 16) || keyType < kKeyTypePin ||
        keyType > kKeyTypeKlk || (Mode != TFraming::Binary && Mode != TFraming::Ascii)) {
        ResultCode = kNotAvailable;
        return false;
    }
    if (Mode == TFraming::Ascii) {
        return LoadKeyAscii(key, keyLength, keyType, version, slot9Key);
    }
    Link().ResponseTimeout = kLoadKeyTimeout;
    uint8_t payload[18];
    payload[0] = kKeySlots[keyType].binarySlot;
    std::memcpy(payload + 1, key, 8);
    std::memcpy(payload + 9, keyLength == 16 ? key + 8 : key, 8);
    payload[17] = version;
    SetBinaryRequest(kCommandLoadKey, payload, sizeof payload);
    SecureWipe(payload, sizeof payload);
    Execute();
    return ResultCode == 0;
}

bool TSmartPad::LoadKeyAscii(const uint8_t* key, int keyLength, int keyType, uint8_t version,
                             const uint8_t* slot9Key) {
    const KeySlots& slots = kKeySlots[keyType];
    const bool needsSlot9 = keyType == kKeyTypePin || (keyType == kKeyTypeKlk && keyLength == 16);
    // Nothing is sent that could not be finished: an 8-byte KLK has no slots, and the
    // slot-9 value must be at hand.
    if ((keyLength == 8 && keyType == kKeyTypeKlk) || (needsSlot9 && slot9Key == nullptr)) {
        ResultCode = kNotAvailable;
        return false;
    }
    // Only the first exchange runs with it; a refusal above leaves no time-out behind.
    Link().ResponseTimeout = kLoadKeyTimeout;
    if (keyLength == 8) {
        for (int i = 0; i < slots.singleSlotCount; ++i) {
            if (!LoadKeyBlock(key, 8, keyType, slots.singleSlots[i], version)) {
                return false;
            }
        }
        if (keyType == kKeyTypePin) {
            return LoadKeyBlock(slot9Key, 8, kKeyTypePin, kSlot9, version);
        }
        return true;
    }
    char setting[4];
    // The first exchange of the load: it keeps the load's time-out.
    if (!ReadSettingExchange(setting)) {
        return false;
    }
    if ((std::strcmp(setting, kKeySetting) != 0 || keyType == kKeyTypeKlk) &&
        !WriteSetting(kKeySetting)) {
        return false;
    }
    if (!LoadKeyBlock(key, 16, keyType, slots.doubleSlot, version)) {
        return false;
    }
    if (keyType == kKeyTypePin) {
        return LoadKeyBlock(slot9Key, 16, kKeyTypePin, kSlot9, version);
    }
    if (keyType == kKeyTypeKlk) {
        return LoadKeyBlock(key, 16, kPseudoKeyTypeWrappedSlot9, kSlot9, version, slot9Key);
    }
    return true;
}
