/*
 * Implements byte slices over reference-counted blocks. Copies and slices raise the block's count
 * and carry their own offset_ and length_. Append, AppendByte and Cut call MakeUnique before they
 * write; it leaves the slice as the block's single holder, at offset 0 and with size equal to
 * length_, so that block positions and slice positions agree. After the write, length_ is taken
 * back from the block's size.
 */
#include "agent/platform/buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

uint8_t* Allocate(uint64_t capacity) {
    if (capacity > UINT32_MAX) {
        throw std::bad_alloc();
    }
    return new uint8_t[capacity];
}

}  // namespace

// The source bytes must not lie in this block: the in-place path shifts the tail before it copies
// from them.
void TBufferBlock::Insert(uint32_t position, const uint8_t* bytes, uint32_t n) {
    if (n == 0) {
        return;
    }
    position = std::min(position, size);
    const uint64_t newSize = uint64_t{size} + n;
    if (newSize > UINT32_MAX) {
        throw std::bad_alloc();
    }
    if (newSize <= capacity) {
        std::memmove(data + position + n, data + position, size - position);
        std::memcpy(data + position, bytes, n);
    } else {
        // With capacity 4, size 4 and n = 3 this gives max(8, 10) = 10. The sums are 64-bit so
        // they cannot wrap, and the cap at UINT32_MAX still leaves room for newSize, which was
        // checked above.
        const uint64_t grown = std::max(uint64_t{capacity} * 2, uint64_t{size} + uint64_t{n} * 2);
        const uint64_t newCapacity = std::min<uint64_t>(grown, UINT32_MAX);
        uint8_t* storage = Allocate(newCapacity);
        // A block without storage has a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (position > 0) {
            std::memcpy(storage, data, position);
        }
        std::memcpy(storage + position, bytes, n);
        if (size > position) {
            std::memcpy(storage + position + n, data + position, size - position);
        }
        // Freed only after both parts are copied; if Allocate throws, the block is still
        // unchanged.
        delete[] data;
        data = storage;
        capacity = static_cast<uint32_t>(newCapacity);
    }
    size = static_cast<uint32_t>(newSize);
}

void TBufferBlock::InsertByte(uint32_t position, uint8_t b) {
    Insert(position, &b, 1);
}

TBuffer::TBuffer() : block_(new TBufferBlock) {}

TBuffer::TBuffer(const void* bytes, uint32_t n) : block_(new TBufferBlock) {
    if (n == 0) {
        return;
    }
    try {
        block_->data = Allocate(n);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the block has to be freed
        // here.
        delete block_;
        throw;
    }
    block_->size = n;
    block_->capacity = n;
    if (bytes) {
        std::memcpy(block_->data, bytes, n);
    } else {
        std::memset(block_->data, 0, n);
    }
    length_ = n;
}

TBuffer::TBuffer(const TBuffer& other)
    : block_(other.block_), offset_(other.offset_), length_(other.length_) {
    ++block_->refCount;
}

TBuffer& TBuffer::operator=(const TBuffer& other) {
    if (this == &other) {
        return *this;
    }
    ++other.block_->refCount;
    ReleaseBlock(block_);
    block_ = other.block_;
    offset_ = other.offset_;
    length_ = other.length_;
    return *this;
}

TBuffer::~TBuffer() {
    ReleaseBlock(block_);
}

void TBuffer::ReleaseBlock(TBufferBlock* block) {
    if (--block->refCount == 0) {
        delete[] block->data;
        delete block;
    }
}

void TBuffer::MakeUnique() {
    if (block_->refCount == 1) {
        // A single holder reuses its block: a slice of 3 bytes at offset 2 moves to bytes 0 to 2
        // and size becomes 3, while the capacity stays. The ranges may overlap, hence memmove.
        if (offset_ != 0 && length_ != 0) {
            std::memmove(block_->data, block_->data + offset_, length_);
        }
        offset_ = 0;
        block_->size = length_;
        return;
    }
    auto* copy = new TBufferBlock;
    // Storage is allocated before any member changes, so a throw leaves this slice as it was. An
    // empty slice gets a block without storage.
    if (length_ != 0) {
        try {
            copy->data = Allocate(length_);
        } catch (...) {
            delete copy;
            throw;
        }
        std::memcpy(copy->data, block_->data + offset_, length_);
        copy->size = length_;
        copy->capacity = length_;
    }
    --block_->refCount;
    block_ = copy;
    offset_ = 0;
}

void TBuffer::Append(TBuffer source) {
    if (source.length_ == 0) {
        return;
    }
    const uint32_t end = length_;
    // If source shares this block, the count is at least 2, so MakeUnique moves this slice to a
    // copy and source.Data() still points at the old bytes. That makes appending a buffer to
    // itself work.
    MakeUnique();
    block_->Insert(end, source.Data(), source.length_);
    length_ = block_->size;
}

void TBuffer::AppendByte(uint8_t b) {
    MakeUnique();
    block_->InsertByte(length_, b);
    length_ = block_->size;
}

void TBuffer::AppendU16BE(uint16_t value) {
    // Most significant byte first: 0x1234 is appended as 12 34.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Append(TBuffer(bytes, sizeof bytes));
}

void TBuffer::AppendU32BE(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Append(TBuffer(bytes, sizeof bytes));
}

// The bounds tests subtract from the length, so that no index near 2^32 wraps past them.
uint16_t TBuffer::ReadU16BE(uint32_t i) const {
    if (i > length_ || length_ - i < 2) {
        return 0;
    }
    const uint8_t* p = Data() + i;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t TBuffer::ReadU32BE(uint32_t i) const {
    if (i > length_ || length_ - i < 4) {
        return 0;
    }
    const uint8_t* p = Data() + i;
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted left by 24
    // does not fit in an int.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TBuffer TBuffer::Slice(uint32_t start, uint32_t count) const {
    // start is clamped first so that length_ - start cannot wrap. On 10 bytes, Slice(8, 5) gives
    // the last 2.
    start = std::min(start, length_);
    count = std::min(count, length_ - start);
    TBuffer slice(*this);
    slice.offset_ = offset_ + start;
    slice.length_ = count;
    return slice;
}

TBuffer TBuffer::Cut(uint32_t start, uint32_t count) {
    start = std::min(start, length_);
    count = std::min(count, length_ - start);
    TBuffer piece = Slice(start, count);
    if (count != 0) {
        // piece still holds the old block, so this slice gets a copy and the shift below leaves
        // piece intact. Cutting 2 bytes at 3 out of 10 moves the last 10 - 3 - 2 = 5 down.
        MakeUnique();
        uint8_t* data = block_->data;
        std::memmove(data + start, data + start + count, block_->size - start - count);
        block_->size -= count;
        length_ = block_->size;
    }
    return piece;
}

TBuffer operator+(const TBuffer& left, const TBuffer& right) {
    TBuffer sum(left);
    sum.Append(right);
    return sum;
}

bool operator==(const TBuffer& left, const TBuffer& right) {
    return left.length_ == right.length_ &&
           (left.length_ == 0 || std::memcmp(left.Data(), right.Data(), left.length_) == 0);
}
