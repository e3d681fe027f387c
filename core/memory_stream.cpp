#include "core/memory_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
    const uint32_t available = Size() - position_;
    const uint32_t n = std::min(count, available);
    if (n != 0) {
        std::memcpy(data, bytes_.data() + position_, n);
    }
    position_ += n;
    return n;
}

bool MemoryStream::LoadFromFile(const std::string& path) {
    Clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> content;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.insert(content.end(), chunk, chunk + n);
    }
    // A directory, or a read error part-way, is no file content.
    const bool failed = std::ferror(file) != 0 || content.size() > UINT32_MAX;
    const int error = std::ferror(file) != 0 ? errno : EFBIG;
    std::fclose(file);
    if (failed) {
        errno = error;
        return false;
    }
    bytes_ = std::move(content);
    return true;
}
