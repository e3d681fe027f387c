#include "editor/device/key_entry.h"

#include <algorithm>
#include <cstdio>

#include "core/text_utils.h"
#include "terminal/des.h"
#include "terminal/secure_wipe.h"

int KeyHexLength(int lengthChoice) {
    return lengthChoice == 0 ? 16 : 32;
}

size_t FirstNonHexCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsUpperHexDigit(text[i])) {
            return i;
        }
    }
    return std::string::npos;
}

std::string ComponentCheckValue(const std::string& component) {
    if ((component.size() != 16 && component.size() != 32) ||
        FirstNonHexCharacter(component) != std::string::npos) {
        return {};
    }
    TKeyBytes key;
    key.Resize(component.size() / 2);
    HexToBytes(component.data(), key.Data(), component.size());
    uint8_t block[8] = {};
    if (key.Size() == 8) {
        DesEncrypt(block, key.Data(), block);
    } else {
        TdesEncrypt(block, key.Data(), key.Data() + 8, block);
    }
    char text[5];
    std::snprintf(text, sizeof text, "%02X%02X", block[0], block[1]);
    SecureWipe(block, sizeof block);
    return text;
}

void CombineComponents(const std::string& c1, const std::string& c2, const std::string& c3,
                       int hexLength, TKeyBytes& key) {
    const size_t bytes = static_cast<size_t>(hexLength) / 2;
    key.Resize(bytes);
    TKeyBytes part;
    part.Resize(bytes);
    bool first = true;
    for (const std::string* component : {&c1, &c2, &c3}) {
        part.Wipe();
        part.Resize(bytes);
        HexToBytes(component->data(), part.Data(), std::min(component->size(), 2 * bytes));
        for (size_t i = 0; i < bytes; ++i) {
            key.Data()[i] =
                first ? part.Data()[i] : static_cast<uint8_t>(key.Data()[i] ^ part.Data()[i]);
        }
        first = false;
    }
}

std::string KeptSerialCharacters(const std::string& typed) {
    std::string kept;
    const size_t length = std::min(typed.size(), kSerialFieldLength);
    for (size_t i = 0; i < length && kept.size() < kKeptSerialLength; ++i) {
        char ch = typed[i];
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
        if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) {
            kept.push_back(ch);
        }
    }
    return kept;
}

std::string SerialProposal(const std::string& kept) {
    std::string proposal;
    for (size_t i = 0; i < 9 && i < kept.size(); ++i) {
        if (i == 3 || i == 6) {
            proposal.push_back('-');
        }
        proposal.push_back(kept[i]);
    }
    if (kept.size() == 3 || kept.size() == 6) {
        proposal.push_back('-');  // the hyphen stands where the next group would begin
    }
    return proposal;
}

int KeyVersion(const std::string& text) {
    int version = 0;
    for (size_t i = 0; i < text.size() && IsDecimalDigit(text[i]) && version < 100000; ++i) {
        version = version * 10 + (text[i] - '0');
    }
    return version;
}

bool SerialNumberIsBlank(const std::string& serial) {
    if (serial.size() < 12) {
        return false;
    }
    return serial.find_first_not_of('0', 3) >= 12;
}
