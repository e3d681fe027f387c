// Moving a parameter set between the data tree and a terminal: the packing of TLV items into
// the terminal's parameter packets. The commands themselves are members of TKorvelForm
// (FileLoadActionExecute, LoadFromTermActionExecute, FilterLoadActionExecute, in
// transfer_commands.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A packet is sent once the next item would bring it to this size, so packets of several items
// hold at most 279 bytes; an item of this size or more travels alone.
constexpr size_t kPacketFill = 280;
// The most a parameter packet carries (the send-parameters request's room).
constexpr size_t kMaxPacketBytes = 2045;
// The read-back ends with the read error beyond this many bytes, the size of the largest
// parameter set the editor handles.
constexpr size_t kMaxReadBackBytes = 16u * 1024 * 1024;
// The gauge of a read-back reaches 100 at this many bytes.
constexpr size_t kReadGaugeFull = 25000;

struct TParameterPacket {
    size_t offset = 0;  // of its first byte in the bytes packed
    size_t length = 0;
    int gauge = 0;  // after sending it: (index of its last item + 1) * 100 / item count
};

struct TPackingPlan {
    std::vector<TParameterPacket> packets;
    size_t itemCount = 0;
    // The bytes from here on form no whole item; equal to the size when every byte does.
    size_t parsedBytes = 0;
    // The first item that no packet can carry (largeSize 0: none).
    size_t largeOffset = 0;
    size_t largeSize = 0;
    uint32_t largeTag = 0;
};

// Splits the bytes into top-level TLV items (all of them, however many) and packs whole items
// in order. The plan may only be sent when parsedBytes is the size and largeSize is 0.
TPackingPlan PackParameterItems(std::span<const uint8_t> bytes);
