/*
 * Puts a one-key slot in front of ReadKey; 0 marks it empty, and a second PushKey replaces the
 * first key.
 */
#include "agent/platform/keyboard.h"

uint8_t TKeyboard::GetKey() {
    if (pending_ != 0) {
        const uint8_t key = pending_;
        pending_ = 0;
        return key;
    }
    return ReadKey();
}

void TKeyboard::PushKey(uint8_t key) {
    pending_ = key;
}

void TKeyboard::ClearKey() {
    pending_ = 0;
}
