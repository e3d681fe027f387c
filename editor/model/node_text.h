// A node's caption or value text (UTF-8). A parameter set holds two per item: a short text (up
// to kInline bytes) stays in the record itself, a longer one lives in a heap block that its
// copies share, as every item of one kind carries the same caption. Immutable once made:
// assigning replaces the text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

class TNodeText {
  public:
    static constexpr size_t kInline = 12;

    TNodeText() noexcept = default;
    explicit TNodeText(std::string_view text) { Set(text); }
    TNodeText(const TNodeText& other) noexcept { Share(other); }
    TNodeText(TNodeText&& other) noexcept { Take(other); }
    ~TNodeText() { Release(); }

    TNodeText& operator=(const TNodeText& other) noexcept {
        if (this != &other) {
            Release();
            Share(other);
        }
        return *this;
    }
    TNodeText& operator=(TNodeText&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    TNodeText& operator=(std::string_view text) {
        TNodeText made(text);
        return *this = std::move(made);
    }
    TNodeText& operator=(const std::string& text) { return *this = std::string_view(text); }
    TNodeText& operator=(const char* text) { return *this = std::string_view(text); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return size_ > kInline ? Block()->Text() : storage_; }
    char operator[](size_t i) const { return data()[i]; }
    std::string_view view() const { return {data(), size_}; }
    std::string str() const { return std::string(data(), size_); }
    operator std::string_view() const { return view(); }

    friend bool operator==(const TNodeText& a, const TNodeText& b) { return a.view() == b.view(); }
    friend bool operator==(const TNodeText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const TNodeText& a, const char* b) { return a.view() == b; }
    friend bool operator==(const TNodeText& a, const std::string& b) { return a.view() == b; }
    friend std::string operator+(const TNodeText& a, const TNodeText& b) { return a.str().append(b.view()); }
    friend std::string operator+(const TNodeText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(std::string a, const TNodeText& b) { return a.append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const TNodeText& text);

  private:
    // Followed by the text's bytes and a 0.
    struct TBlock {
        std::atomic<uint32_t> references;
        char* Text() { return reinterpret_cast<char*>(this + 1); }
    };
    TBlock* Block() const {
        TBlock* block;
        std::memcpy(&block, storage_, sizeof block);
        return block;
    }
    void Set(std::string_view text);
    void Share(const TNodeText& other) noexcept {
        size_ = other.size_;
        std::memcpy(storage_, other.storage_, sizeof storage_);
        if (size_ > kInline) {
            Block()->references.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void Take(TNodeText& other) noexcept {
        size_ = other.size_;
        std::memcpy(storage_, other.storage_, sizeof storage_);
        other.size_ = 0;
    }
    void Release() noexcept;

    uint32_t size_ = 0;
    // The text itself, or the address of the shared block holding it.
    char storage_[kInline] = {};
};

static_assert(sizeof(TNodeText) == 16);

// One shared copy of each long text asked for: the nodes of one load that carry the same
// caption then share its block instead of holding a copy each.
class TNodeTextPool {
  public:
    TNodeText Get(std::string_view text);
    void Clear() { texts_.clear(); }

  private:
    // Keys view the bytes of their own texts, which stay put while the entry lives.
    std::unordered_map<std::string_view, TNodeText> texts_;
};
