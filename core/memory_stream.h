#pragma once
// A growable byte stream held in memory, with a position, for whole files and serialised
// documents.

#include <cstdint>
#include <string>
#include <vector>

#include "core/regular_file.h"

class MemoryStream {
  public:
    uint8_t* Memory() { return bytes_.data(); }
    const uint8_t* Memory() const { return bytes_.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t Position() const { return position_; }
    // A position beyond the end is clamped to the end.
    void SetPosition(uint32_t position);
    // Grows with zero bytes or cuts; the position is clamped.
    void SetSize(uint32_t size);
    void Clear();

    // Writes at the position, growing the stream; returns count (0 beyond 4 GiB).
    uint32_t Write(const void* data, uint32_t count);
    // Reads up to count bytes from the position; returns the bytes read.
    uint32_t Read(void* data, uint32_t count);

    // Replaces the content with the bytes of the file, a regular one of at most limit bytes
    // (and 4 GiB), position 0; when it cannot be read, empty and the reason (TRegularFile).
    TFileError LoadFromFile(const std::string& path, uint64_t limit);

    std::vector<uint8_t>& Bytes() { return bytes_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t position_ = 0;
};
