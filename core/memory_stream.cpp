/*
 * Keeps a byte vector and a 32-bit position that Read and Write both advance; the methods here
 * leave the position at or below the size.
 */
#include "core/memory_stream.h"

#include <algorithm>
#include <cstring>

void MemoryStream::SetPosition(uint32_t position) {
    position_ = std::min(position, Size());
}

void MemoryStream::SetSize(uint32_t size) {
    bytes_.resize(size);
    position_ = std::min(position_, size);
}

void MemoryStream::Clear() {
    bytes_.clear();
    position_ = 0;
}

uint32_t MemoryStream::Write(const void* data, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    // Added as size_t so that a sum past 32 bits is seen rather than wrapped. data must not point
    // into this stream, as the resize may move its bytes.
    const size_t end = size_t{position_} + count;
    if (end > UINT32_MAX) {
        return 0;  // sizes and positions are 32-bit
    }
    if (end > bytes_.size()) {
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + position_, data, count);
    position_ = static_cast<uint32_t>(end);
    return count;
}

uint32_t MemoryStream::Read(void* data, uint32_t count) {
    // Would wrap if the position were past the end.
    const uint32_t available = Size() - position_;
    const uint32_t n = std::min(count, available);
    if (n != 0) {
        std::memcpy(data, bytes_.data() + position_, n);
    }
    position_ += n;
    return n;
}

TFileError MemoryStream::LoadFromFile(const std::string& path, uint64_t limit) {
    Clear();
    std::vector<uint8_t> content;
    // The limit is capped so that Size() can hold the result.
    const TFileError error =
        AppendRegularFile(path, std::min<uint64_t>(limit, UINT32_MAX), content);
    if (!error) {
        bytes_ = std::move(content);
    }
    return error;
}
