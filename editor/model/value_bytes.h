// The bytes of a node's value. A parameter set holds one per item, most of them a few bytes
// long: up to kInline bytes stay in the record itself, a longer value takes one heap block of
// exactly its size. A contiguous container of bytes, usable wherever a span of bytes is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

class TValueBytes {
  public:
    using value_type = uint8_t;
    using size_type = size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;

    static constexpr size_t kInline = 12;

    TValueBytes() noexcept = default;
    TValueBytes(std::span<const uint8_t> bytes) { assign(bytes.data(), bytes.data() + bytes.size()); }
    TValueBytes(const std::vector<uint8_t>& bytes) : TValueBytes(std::span<const uint8_t>(bytes)) {}
    TValueBytes(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }
    TValueBytes(const TValueBytes& other) { assign(other.begin(), other.end()); }
    TValueBytes(TValueBytes&& other) noexcept { Take(other); }
    ~TValueBytes() { Release(); }

    TValueBytes& operator=(const TValueBytes& other) {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    TValueBytes& operator=(TValueBytes&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    TValueBytes& operator=(const std::vector<uint8_t>& bytes) {
        assign(bytes.data(), bytes.data() + bytes.size());
        return *this;
    }
    TValueBytes& operator=(std::initializer_list<uint8_t> bytes) {
        assign(bytes.begin(), bytes.end());
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* data() const { return size_ > kInline ? Heap() : storage_; }
    uint8_t* data() { return size_ > kInline ? Heap() : storage_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t& operator[](size_t i) const { return data()[i]; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    const uint8_t& at(size_t i) const {
        if (i >= size_) {
            throw std::out_of_range("TValueBytes::at");
        }
        return data()[i];
    }

    // The range may lie in this value's own bytes.
    void assign(const uint8_t* first, const uint8_t* last);
    void assign(size_t count, uint8_t byte) {
        clear();
        resize(count);
        std::memset(data(), byte, count);
    }
    void clear() {
        Release();
        size_ = 0;
    }
    // Grows with zero bytes or cuts at the end.
    void resize(size_t size);

    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }
    operator std::span<const uint8_t>() const { return {data(), size_}; }

    friend bool operator==(const TValueBytes& a, const TValueBytes& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }
    friend bool operator==(const TValueBytes& a, const std::vector<uint8_t>& b) {
        return a.size_ == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
    }

  private:
    uint8_t* Heap() const {
        uint8_t* block;
        std::memcpy(&block, storage_, sizeof block);
        return block;
    }
    void SetHeap(uint8_t* block) { std::memcpy(storage_, &block, sizeof block); }
    void Release() noexcept {
        if (size_ > kInline) {
            delete[] Heap();
        }
    }
    void Take(TValueBytes& other) noexcept {
        size_ = other.size_;
        std::memcpy(storage_, other.storage_, sizeof storage_);
        other.size_ = 0;
    }

    // A value is at most as long as a TLV item's 32-bit length.
    uint32_t size_ = 0;
    // The bytes themselves, or the address of the heap block holding them.
    uint8_t storage_[kInline] = {};
};

static_assert(sizeof(TValueBytes) == 16 && TValueBytes::kInline >= sizeof(uint8_t*));
