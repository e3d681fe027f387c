#include "editor/device/terminal_transfer.h"

#include "editor/model/tlv_items.h"
#include "terminal/smart_pad.h"

static_assert(kMaxPacketBytes == static_cast<size_t>(TSmartPad::kMaxParameterPacket));

TPackingPlan PackParameterItems(std::span<const uint8_t> bytes) {
    TPackingPlan plan;
    const std::vector<TlvItem> items = SplitItems(bytes);
    plan.itemCount = items.size();
    for (const TlvItem& item : items) {
        plan.parsedBytes += item.itemSize;
        if (item.itemSize > kMaxPacketBytes && plan.largeSize == 0) {
            plan.largeOffset = static_cast<size_t>(item.itemStart - bytes.data());
            plan.largeSize = item.itemSize;
            plan.largeTag = item.tag;
        }
    }
    size_t start = 0;
    size_t length = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        length += items[i].itemSize;
        if (i + 1 == items.size() || length + items[i + 1].itemSize >= kPacketFill) {
            plan.packets.push_back({start, length, static_cast<int>((i + 1) * 100 / items.size())});
            start += length;
            length = 0;
        }
    }
    return plan;
}
