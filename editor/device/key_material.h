// Key bytes kept no longer than they are needed: a fixed buffer that is wiped when it goes, and
// a wipe for text that held key digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TKeyBytes {
  public:
    static constexpr size_t kCapacity = 16;

    TKeyBytes() = default;
    ~TKeyBytes() { Wipe(); }
    TKeyBytes(const TKeyBytes&) = delete;
    TKeyBytes& operator=(const TKeyBytes&) = delete;

    uint8_t* Data() { return bytes_; }
    const uint8_t* Data() const { return bytes_; }
    size_t Size() const { return size_; }
    // The buffer holds size bytes (at most kCapacity) from now on.
    void Resize(size_t size);
    void Wipe();

  private:
    uint8_t bytes_[kCapacity] = {};
    size_t size_ = 0;
};

// Overwrites the text's characters, then empties it.
void WipeText(std::string& text);
