#pragma once

#include <cstdint>

// Shared storage of TBuffer slices. Only the single holder of a block writes into it.
struct TBufferBlock {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
    int32_t refCount = 1;

    // Inserts n bytes at min(position, size), growing to max(2 * capacity, size + 2n).
    void Insert(uint32_t position, const uint8_t* bytes, uint32_t n);
    void InsertByte(uint32_t position, uint8_t b);
};

// A slice of bytes over shared, reference-counted storage, copied on write. Copying, slicing
// and cutting share storage. Not thread-safe. Only a failed allocation throws.
class TBuffer {
  public:
    // A count meaning "to the end of the slice".
    static constexpr uint32_t kToEnd = 0xFFFFFFFFu;

    TBuffer();
    // A copy of n bytes, or n zero bytes when `bytes` is null.
    TBuffer(const void* bytes, uint32_t n);
    TBuffer(const TBuffer& other);
    TBuffer& operator=(const TBuffer& other);
    ~TBuffer();

    const uint8_t* Data() const { return block_->data ? block_->data + offset_ : nullptr; }
    uint32_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    // Byte i of the slice; i must be below Length().
    uint8_t operator[](uint32_t i) const { return block_->data[offset_ + i]; }

    // Gives this slice a block of its own (or moves its bytes to the start of the block it
    // holds alone) before a write.
    void MakeUnique();

    // Taken by value: a source that shares this slice's block is then never overwritten.
    void Append(TBuffer source);
    void AppendByte(uint8_t b);
    void AppendU16BE(uint16_t value);
    void AppendU32BE(uint32_t value);

    // 0 when the number does not lie wholly inside the slice.
    uint16_t ReadU16BE(uint32_t i) const;
    uint32_t ReadU32BE(uint32_t i) const;

    // The range is clamped to the slice; the result shares the block.
    TBuffer Slice(uint32_t start, uint32_t count = kToEnd) const;
    // Removes the clamped range from this slice and returns it.
    TBuffer Cut(uint32_t start, uint32_t count = kToEnd);

    // Inspection of the storage, for tests and diagnosis.
    uint32_t Offset() const { return offset_; }
    uint32_t Capacity() const { return block_->capacity; }
    int32_t BlockHolders() const { return block_->refCount; }
    bool SharesStorageWith(const TBuffer& other) const { return block_ == other.block_; }

    friend TBuffer operator+(const TBuffer& left, const TBuffer& right);
    friend bool operator==(const TBuffer& left, const TBuffer& right);

  private:
    static void ReleaseBlock(TBufferBlock* block);

    TBufferBlock* block_;
    uint32_t offset_ = 0;
    uint32_t length_ = 0;
};
