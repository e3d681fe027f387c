/*
 * Changes the length of a value while moving its bytes between the in-place storage and a heap
 * block. size_ alone tells which of the two storage_ holds, so both change together and the old
 * block is released while size_ still describes it.
 */
#include "editor/model/value_bytes.h"

#include <limits>
#include <new>

void TValueBytes::assign(const uint8_t* first, const uint8_t* last) {
    const size_t size = static_cast<size_t>(last - first);
    if (size > std::numeric_limits<uint32_t>::max()) {
        throw std::bad_alloc();
    }
    if (size <= kInline) {
        // The bytes may be this value's own (in place or in its block): move them in first.
        uint8_t local[kInline];
        if (size != 0) {
            std::memcpy(local, first, size);
        }
        Release();
        if (size != 0) {
            std::memcpy(storage_, local, size);
        }
        size_ = static_cast<uint32_t>(size);
        return;
    }
    // Allocated and filled before the release: the source may lie in the old block, and a failed
    // allocation leaves the value unchanged.
    auto* block = new uint8_t[size];
    std::memcpy(block, first, size);
    Release();
    SetHeap(block);
    size_ = static_cast<uint32_t>(size);
}

void TValueBytes::resize(size_t size) {
    if (size == size_) {
        return;
    }
    const size_t kept = size < size_ ? size : size_;
    if (size <= kInline) {
        // Brings the kept bytes in place, also out of a heap block; the memset then clears only
        // the added tail.
        assign(data(), data() + kept);
        std::memset(storage_ + kept, 0, size - kept);
        size_ = static_cast<uint32_t>(size);
        return;
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        throw std::bad_alloc();
    }
    auto* block = new uint8_t[size]();
    if (kept != 0) {
        std::memcpy(block, data(), kept);
    }
    Release();
    SetHeap(block);
    size_ = static_cast<uint32_t>(size);
}
