#include "editor/device/key_material.h"

#include <algorithm>

#include "terminal/secure_wipe.h"

void TKeyBytes::Resize(size_t size) {
    size_ = std::min(size, kCapacity);
}

void TKeyBytes::Wipe() {
    SecureWipe(bytes_, sizeof bytes_);
    size_ = 0;
}

void WipeText(std::string& text) {
    SecureWipe(text.data(), text.size());
    text.clear();
}
