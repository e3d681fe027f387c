/*
 * Stores short texts in the object and longer ones in a reference-counted heap block, which the
 * last owner frees. The pool hands out copies that share one block per distinct long text.
 */
#include "editor/model/node_text.h"

#include <limits>
#include <new>
#include <ostream>

void TNodeText::Set(std::string_view text) {
    if (text.size() <= kInline) {
        size_ = static_cast<uint32_t>(text.size());
        if (!text.empty()) {
            std::memcpy(storage_, text.data(), text.size());
        }
        return;
    }
    // Keeps the length within the 32-bit size_ and leaves room for the header and the final 0.
    if (text.size() >= std::numeric_limits<uint32_t>::max() - sizeof(TBlock)) {
        throw std::bad_alloc();
    }
    void* memory = ::operator new(sizeof(TBlock) + text.size() + 1);
    auto* block = new (memory) TBlock{{1}};
    char* chars = block->Text();
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    std::memcpy(storage_, &block, sizeof block);
    size_ = static_cast<uint32_t>(text.size());
}

void TNodeText::Release() noexcept {
    if (size_ <= kInline) {
        return;
    }
    TBlock* block = Block();
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~TBlock();
        ::operator delete(block);
    }
}

std::ostream& operator<<(std::ostream& out, const TNodeText& text) {
    return out << text.view();
}

TNodeText TNodeTextPool::Get(std::string_view text) {
    if (text.size() <= TNodeText::kInline) {
        return TNodeText(text);
    }
    if (auto found = texts_.find(text); found != texts_.end()) {
        return found->second;
    }
    TNodeText made(text);
    // The key views the heap block, whose address survives the move into the map. An inline text
    // would move along with its object and leave the key dangling, so short texts never get this
    // far.
    const std::string_view key = made.view();
    return texts_.emplace(key, std::move(made)).first->second;
}
