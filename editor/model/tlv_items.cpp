#include "editor/model/tlv_items.h"

#include <algorithm>

namespace {
constexpr size_t kFirstSplitItems = 2048;
}  // namespace

// An item takes at least two bytes, so half the run's size bounds the count; the array starts
// small and grows until the split stops before filling it.
std::vector<TlvItem> SplitItems(std::span<const uint8_t> run) {
    TlvBuffer buffer{const_cast<uint8_t*>(run.data()), static_cast<uint32_t>(run.size()), 0};
    const size_t most = run.size() / 2 + 1;
    std::vector<TlvItem> items(std::min<size_t>(kFirstSplitItems, most));
    for (;;) {
        uint32_t count = TlvParseItems(&buffer, items.data(), static_cast<uint32_t>(items.size()));
        if (count < items.size() || items.size() == most) {
            items.resize(count);
            return items;
        }
        items.resize(std::min(2 * items.size(), most));
    }
}
