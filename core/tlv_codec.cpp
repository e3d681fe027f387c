/*
 * Reads, searches and edits runs of tag-length-value items in place, in memory the caller owns.
 * Searches go through FindItem to FindInLevel, a quick loop for short headers that passes a level
 * on to FindInLevelFrom when it meets a longer one; ReadTag and ReadLength do the bounds checks
 * there and in TlvParseList. A match is reported as pointers into the run, so later edits of the
 * run can make a descriptor stale. The additions end in TlvAddItem, which writes at the end of the
 * run, while removals find a top-level item and close the gap. The buffer's cursor is the state
 * that links one search to the next: TlvFirstItem resets it and TlvNextItem goes on from it.
 */
#include "core/tlv_codec.h"

#include <cstring>

namespace {

// Two-byte tags that end after their second byte whatever its bit 7 says (searches only).
bool IsShortTagException(uint32_t tag) {
    // 1F81 ends here after two bytes although bit 7 of 81 is set, whereas 1FB0 and DF81 go on to a
    // third byte.
    return (tag >= 0xFFE0 && tag <= 0xFFFF) || (tag >= 0x1F00 && tag <= 0x1FFF && tag != 0x1FB0);
}

// Callers compare only with kOk, so both failures end a walk in the same way.
enum class TagRead { kOk, kTruncated, kMalformed };

// Reads a tag at data[offset]; on kOk, *end is the offset after its last byte.
// A tag that reaches the end of the run without ending, or longer than 4 bytes, is not a tag.
[[gnu::noinline]] TagRead ReadTag(const uint8_t* data, uint32_t length, uint32_t offset,
                                  bool exceptions, uint32_t* tag, uint32_t* end) {
    // The first byte is read unchecked: offset must be below length.
    uint32_t pos = offset;
    uint32_t value = data[pos++];
    // Low five bits all set mean that more tag bytes follow, and bit 7 of each later byte says
    // whether another comes after it. 9F 02 gives 9F02, and DF 80 01 gives DF8001.
    if ((value & 0x1F) == 0x1F) {
        uint32_t count = 1;
        for (;;) {
            if (pos >= length) {
                return TagRead::kTruncated;
            }
            if (count == 4) {
                return TagRead::kMalformed;
            }
            const uint8_t byte = data[pos++];
            value = (value << 8) | byte;
            ++count;
            // Tested before bit 7, because the exceptions are the tags whose second byte may have
            // that bit set and still be the last.
            if (exceptions && count == 2 && IsShortTagException(value)) {
                break;
            }
            if ((byte & 0x80) == 0) {
                break;
            }
        }
    }
    *tag = value;
    *end = pos;
    return TagRead::kOk;
}

// Reads a length field at data[offset]; false when it runs past the end or has more than four
// length bytes.
[[gnu::noinline]] bool ReadLength(const uint8_t* data, uint32_t length, uint32_t offset,
                                  uint32_t* valueLength, uint32_t* end) {
    if (offset >= length) {
        return false;
    }
    const uint8_t first = data[offset++];
    if (first < 0x80) {
        *valueLength = first;
        *end = offset;
        return true;
    }
    // Long form: the low seven bits count the length bytes, most significant first, so 82 01 00
    // means 256. A first byte of 80 has count 0 and gives a value length of 0.
    const uint32_t count = first & 0x7F;
    // offset is at most length here, so the subtraction cannot wrap. Four bytes is as much as the
    // 32-bit result holds.
    if (count > 4 || count > length - offset) {
        return false;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        value = (value << 8) | data[offset++];
    }
    *valueLength = value;
    *end = offset;
    return true;
}

// Drops leading zero bytes but keeps at least one: 9F02 gives 2, and tag 0 gives 1.
uint32_t SignificantTagBytes(uint32_t tag) {
    uint32_t count = 4;
    while (count > 1 && (tag >> (8 * (count - 1))) == 0) {
        --count;
    }
    return count;
}

uint32_t WriteTag(uint8_t* out, uint32_t tag) {
    const uint32_t count = SignificantTagBytes(tag);
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(tag >> (8 * (count - 1 - i)));
    }
    return count;
}

// Takes its size from TlvLengthSize, which TlvAddItem also uses for its space check, so the two
// must agree. A length of 300 is written as 82 01 2C.
uint32_t WriteLength(uint8_t* out, uint32_t valueLength) {
    const uint32_t size = TlvLengthSize(valueLength);
    if (size == 1) {
        out[0] = static_cast<uint8_t>(valueLength);
        return 1;
    }
    out[0] = static_cast<uint8_t>(0x80 + size - 1);
    for (uint32_t i = 1; i < size; ++i) {
        out[i] = static_cast<uint8_t>(valueLength >> (8 * (size - 1 - i)));
    }
    return size;
}

// needed is 64 bits wide so that a sum of 32-bit lengths reaches the comparison without wrapping.
bool FitsCapacity(uint32_t capacity, uint64_t needed) {
    return capacity == 0 || needed <= capacity;
}

constexpr uint32_t kPrefetchDistance = 1024;

inline void Prefetch(const uint8_t* p) {
#if defined(__x86_64__) || defined(__i386__)
    // The optimiser drops __builtin_prefetch from these loops; an asm statement stays.
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
}

// A walk is bound by the latency of each item's first byte: fetch ahead of it.
inline void PrefetchAfter(const uint8_t* data, uint32_t length, uint32_t end) {
    // Needs end <= length. The margin keeps both fetched addresses inside the run, the second
    // being 1088 bytes past end.
    if (length - end > kPrefetchDistance + 64) {
        Prefetch(data + end + kPrefetchDistance);
        Prefetch(data + end + kPrefetchDistance + 64);
    }
}

// The caller must have checked that the value lies inside the run. The cursor moved is that of the
// buffer passed in, which for a nested match is the temporary inner buffer, so the outer cursor
// stays put. item->tag is overwritten with the tag found, which matters after a search for tag 0.
inline int Matched(TlvBuffer* buffer, TlvItem* item, uint32_t tag, uint32_t start,
                   uint32_t valueOffset, uint32_t valueLength) {
    const uint32_t end = valueOffset + valueLength;
    item->value.data = buffer->data + valueOffset;
    item->value.length = valueLength;
    item->itemStart = buffer->data + start;
    item->itemSize = end - start;
    item->tag = tag;
    buffer->cursor = end;
    return 1;
}

// Declared ahead because the two loops depend on each other: the quick one hands over to the
// general one, which calls the quick one again for nested levels.
template <bool kRecursive>
int FindInLevel(TlvBuffer* buffer, TlvItem* item, uint32_t depth);

// The search from offset on, with every tag and length form.
template <bool kRecursive>
[[gnu::noinline]] int FindInLevelFrom(TlvBuffer* buffer, TlvItem* item, uint32_t offset,
                                      uint32_t depth) {
    const uint8_t* data = buffer->data;
    const uint32_t length = buffer->length;
    for (;;) {
        // Zero bytes between items count as padding, so an item whose tag starts with 00 cannot be
        // found.
        while (offset < length && data[offset] == 0) {
            ++offset;
        }
        if (length - offset < 2) {
            return 0;
        }
        const uint32_t start = offset;
        uint32_t tag = 0;
        uint32_t afterTag = 0;
        uint32_t valueLength = 0;
        uint32_t valueOffset = 0;
        // The order matters: each test relies on the offsets set by the one before it, and
        // valueOffset is at most length once ReadLength has succeeded. A header that cannot be
        // read ends this level, since the start of the next item is then unknown.
        if (ReadTag(data, length, offset, true, &tag, &afterTag) != TagRead::kOk ||
            afterTag >= length || !ReadLength(data, length, afterTag, &valueLength, &valueOffset) ||
            valueLength > length - valueOffset) {
            return 0;
        }
        // Set before the comparison, so that a mismatch continues with the next sibling.
        offset = valueOffset + valueLength;
        PrefetchAfter(data, length, offset);
        if (item->tag == 0 || item->tag == tag) {
            return Matched(buffer, item, tag, start, valueOffset, valueLength);
        }
        if constexpr (kRecursive) {
            // Depth first: an item is compared before its children, and its children before its
            // next sibling. The inner buffer starts with cursor 0, and content that does not parse
            // just returns 0, after which the walk goes on here. The depth limit bounds the stack
            // use.
            if (depth < kTlvMaxDepth && TlvIsConstructed(tag)) {
                TlvBuffer inner{buffer->data + valueOffset, valueLength, 0};
                if (FindInLevel<true>(&inner, item, depth + 1)) {
                    return 1;
                }
            }
        }
    }
}

// Items with one- or two-byte tags and short lengths are read here without a call; the first
// other item hands the rest of the level to the general loop, so the common path keeps
// everything in registers.
template <bool kRecursive>
int FindInLevel(TlvBuffer* buffer, TlvItem* item, uint32_t depth) {
    const uint8_t* data = buffer->data;
    const uint32_t length = buffer->length;
    uint32_t offset = buffer->cursor;
    // Rejecting a cursor beyond the end keeps the length - offset subtractions below from
    // wrapping.
    if (data == nullptr || offset > length) {
        return 0;
    }
    for (;;) {
        while (offset < length && data[offset] == 0) {
            ++offset;
        }
        if (length - offset < 2) {
            return 0;
        }
        const uint32_t start = offset;
        uint32_t tag = data[offset];
        uint32_t afterTag = offset + 1;
        if ((tag & 0x1F) == 0x1F) {
            // The second tag byte is readable because at least two bytes remain. A set bit 7 means
            // a longer tag or one of the short exceptions, and both are left to the general loop.
            // Asking for two bytes from here on makes sure that the length byte read below exists.
            if (data[afterTag] >= 0x80 || length - afterTag < 2) {
                return FindInLevelFrom<kRecursive>(buffer, item, start, depth);
            }
            tag = (tag << 8) | data[afterTag++];
        }
        const uint32_t valueLength = data[afterTag];
        // Long-form length: the general loop starts again at this item's first byte, so nothing
        // read so far has to be passed on.
        if (valueLength >= 0x80) {
            return FindInLevelFrom<kRecursive>(buffer, item, start, depth);
        }
        const uint32_t valueOffset = afterTag + 1;
        if (valueLength > length - valueOffset) {
            return 0;
        }
        offset = valueOffset + valueLength;
        PrefetchAfter(data, length, offset);
        if (item->tag == 0 || item->tag == tag) {
            return Matched(buffer, item, tag, start, valueOffset, valueLength);
        }
        if constexpr (kRecursive) {
            if (depth < kTlvMaxDepth && TlvIsConstructed(tag)) {
                TlvBuffer inner{buffer->data + valueOffset, valueLength, 0};
                if (FindInLevel<true>(&inner, item, depth + 1)) {
                    return 1;
                }
            }
        }
    }
}

}  // namespace

// Writes the tag and reads it back with the search rules. 9F02 passes; 9F alone fails because it
// takes the extra zero byte as its second one, and 5A02 fails because 5A is complete after one
// byte.
bool TlvIsValidTag(uint32_t tag) {
    if (tag == 0) {
        return false;
    }
    uint8_t bytes[4];
    const uint32_t count = WriteTag(bytes, tag);
    // Read back with a byte after the tag, so that a tag that wants more bytes shows.
    uint8_t probe[5] = {};
    std::memcpy(probe, bytes, count);
    uint32_t readTag = 0;
    uint32_t end = 0;
    return ReadTag(probe, count + 1, 0, true, &readTag, &end) == TagRead::kOk && end == count &&
           readTag == tag;
}

bool TlvIsConstructed(uint32_t tag) {
    if (tag == 0) {
        return false;
    }
    // Brings the first tag byte to the top. The test for 0 above is what guarantees that this loop
    // ends. For 70 the bit is set; for 9F02, whose first byte is 9F, it is clear.
    while ((tag & 0xFF000000u) == 0) {
        tag <<= 8;
    }
    return (tag >> 24) & 0x20;
}

uint32_t TlvTagSize(uint32_t tag) {
    return SignificantTagBytes(tag);
}

// Lengths up to 127 are their own single byte; longer ones need a count byte plus one to four
// length bytes.
uint32_t TlvLengthSize(uint32_t valueLength) {
    if (valueLength < 0x80) {
        return 1;
    }
    if (valueLength < 0x100) {
        return 2;
    }
    if (valueLength < 0x10000) {
        return 3;
    }
    if (valueLength < 0x1000000) {
        return 4;
    }
    return 5;
}

int TlvAddItem(TlvBuffer* buffer, const TlvItem* item, uint32_t capacity, uint8_t mode) {
    // Has to come before the deletion: tag 0 matches any item, so a replacement with tag 0 would
    // otherwise remove the first item of the run.
    if (!TlvIsValidTag(item->tag)) {
        return 0;
    }
    const uint32_t valueLength = item->value.length;
    // A missing tag also counts as success, so replacing then simply appends. The new item goes to
    // the end of the run, not to the old position.
    if (mode == kTlvReplace && !TlvDeleteItem(buffer, item->tag, capacity, valueLength)) {
        return 0;
    }
    const uint32_t header = TlvTagSize(item->tag) + TlvLengthSize(valueLength);
    if (!FitsCapacity(capacity, uint64_t{buffer->length} + header + valueLength)) {
        return 0;
    }
    // With capacity 0 the check above passes everything, so this one keeps the 32-bit length from
    // wrapping.
    if (uint64_t{buffer->length} + header + valueLength > UINT32_MAX) {
        return 0;
    }
    // Comes after the deletion, so kTlvReplace with an empty value removes the old item and
    // returns 0.
    if (valueLength == 0 && mode != kTlvAppendEmpty) {
        return 0;
    }
    uint8_t* out = buffer->data + buffer->length;
    out += WriteTag(out, item->tag);
    out += WriteLength(out, valueLength);
    if (valueLength != 0) {
        std::memmove(out, item->value.data, valueLength);
    }
    buffer->length += header + valueLength;
    return 1;
}

// Stores items until the run ends, maxCount is reached or a header cannot be read; items stored
// before a bad one still count. Constructed items are not opened.
uint32_t TlvParseList(const TlvBuffer* run, TlvItem* items, uint32_t maxCount, uint8_t mode) {
    uint8_t* data = run->data;
    const uint32_t length = run->length;
    if (data == nullptr) {
        return 0;
    }
    uint32_t offset = 0;
    // Only leading zeros are skipped. Between items a 00 is read as a tag, unlike in the searches.
    while (offset < length && data[offset] == 0) {
        ++offset;
    }
    uint32_t count = 0;
    while (offset < length && (maxCount == 0 || count < maxCount)) {
        const uint32_t start = offset;
        uint32_t tag = 0;
        uint32_t afterTag = 0;
        // Read without the two-byte exceptions, so 1F81 takes a third byte here but not in a
        // search.
        if (ReadTag(data, length, offset, false, &tag, &afterTag) != TagRead::kOk) {
            break;
        }
        const bool multiByte = afterTag - start > 1;
        if (afterTag >= length && (multiByte || mode != kTlvParseTags)) {
            break;
        }
        uint32_t valueLength = 0;
        uint32_t valueOffset = afterTag;
        if (mode != kTlvParseTags) {
            if (!ReadLength(data, length, afterTag, &valueLength, &valueOffset)) {
                break;
            }
            // Only whole items carry their value. In a list of headers the length describes data
            // held elsewhere, so it may exceed what is left of the run.
            if (mode == kTlvParseWhole && valueLength > length - valueOffset) {
                break;
            }
        }
        TlvItem& out = items[count++];
        out.value.data = data + valueOffset;
        out.value.length = valueLength;
        out.tag = tag;
        out.itemStart = data + start;
        // Whole items are stepped over with their value, the other modes only past the header.
        // With kTlvParseHeaders, 9F 02 06 5A 08 gives 9F02 with length 6 and 5A with length 8.
        if (mode == kTlvParseWhole) {
            offset = valueOffset + valueLength;
        } else {
            offset = valueOffset;
        }
        out.itemSize = (mode == kTlvParseWhole ? offset : valueOffset) - start;
    }
    return count;
}

uint32_t TlvParseItems(const TlvBuffer* run, TlvItem* items, uint32_t maxCount) {
    return TlvParseList(run, items, maxCount, kTlvParseWhole);
}

uint32_t TlvParseTagList(const TlvBuffer* run, TlvItem* items, uint32_t maxCount, uint8_t kind) {
    // Shifts kind onto the modes: 0 becomes kTlvParseHeaders and 1 becomes kTlvParseTags.
    return TlvParseList(run, items, maxCount, static_cast<uint8_t>(kind + 1));
}

namespace {

template <bool kRecursive>
int FindItem(TlvBuffer* buffer, TlvItem* item) {
    // Without a match the cursor and item->tag keep their values, so the descriptor still holds
    // the tag sought.
    if (FindInLevel<kRecursive>(buffer, item, 0)) {
        return 1;
    }
    // A match fills every one of these; clearing them only when there is none saves the walk
    // four stores an item.
    item->value.data = nullptr;
    item->value.length = 0;
    item->itemStart = nullptr;
    item->itemSize = 0;
    return 0;
}

}  // namespace

// Calling again steps through repeated top-level items. After a nested match the cursor has not
// moved, so the same call finds the same item again.
int TlvFindItem(TlvBuffer* buffer, TlvItem* item, bool recursive) {
    return recursive ? FindItem<true>(buffer, item) : FindItem<false>(buffer, item);
}

int TlvFind(TlvBuffer* buffer, TlvItem* item) {
    return TlvFindFromStart(buffer, item, true);
}

int TlvFindFromStart(TlvBuffer* buffer, TlvItem* item, bool recursive) {
    buffer->cursor = 0;
    return TlvFindItem(buffer, item, recursive);
}

int TlvFirstItem(TlvBuffer* buffer, TlvItem* item) {
    item->tag = 0;
    buffer->cursor = 0;
    return FindItem<false>(buffer, item);
}

int TlvNextItem(TlvBuffer* buffer, TlvItem* item) {
    // The previous match left its own tag here; without the reset only items with that tag would
    // be found.
    item->tag = 0;
    return FindItem<false>(buffer, item);
}

namespace {

// Moves the bytes after a found top-level item down over it.
void CutOut(TlvBuffer* buffer, const TlvItem& found) {
    // Only for top-level items, as enclosing lengths are not adjusted. With 20 bytes and a 4-byte
    // item at offset 5, the 11 bytes from offset 9 move to 5 and the length becomes 16. Pointers
    // to items behind the cut no longer match them.
    const auto start = static_cast<uint32_t>(found.itemStart - buffer->data);
    const uint32_t end = start + found.itemSize;
    std::memmove(buffer->data + start, buffer->data + end, buffer->length - end);
    buffer->length -= found.itemSize;
}

}  // namespace

int TlvDeleteItem(TlvBuffer* buffer, uint32_t tag, uint32_t capacity, uint32_t newValueLength) {
    TlvItem found;
    found.tag = tag;
    // Nothing to delete is a success here, because the caller wants to add next; TlvRemoveItem
    // returns 0 in that case.
    if (!TlvFindFromStart(buffer, &found, false)) {
        return 1;
    }
    // Checked before the cut so that a refusal keeps the old item. With 50 bytes used, an old item
    // of 10 and a new value of 20 under a one-byte tag, 50 - 10 + 20 + 2 = 62 must fit.
    const uint64_t header = TlvTagSize(tag) + TlvLengthSize(newValueLength);
    if (!FitsCapacity(capacity,
                      uint64_t{buffer->length} - found.itemSize + newValueLength + header)) {
        return 0;
    }
    CutOut(buffer, found);
    return 1;
}

int TlvRemoveItem(TlvBuffer* buffer, uint32_t tag) {
    TlvItem found;
    found.tag = tag;
    if (!TlvFindFromStart(buffer, &found, false)) {
        return 0;
    }
    CutOut(buffer, found);
    return 1;
}

int TlvRemoveAll(TlvBuffer* buffer, uint32_t tag) {
    // Top level only: removing a nested item would leave the enclosing lengths wrong.
    while (TlvRemoveItem(buffer, tag)) {
    }
    buffer->cursor = 0;
    return 0;
}

int TlvAddValueChecked(TlvBuffer* buffer, uint32_t tag, const void* data, uint32_t length,
                       uint8_t mode, uint32_t capacity) {
    TlvItem item;
    // The cast only fits the descriptor's type: TlvAddItem reads through this pointer and does not
    // write.
    item.value.data = static_cast<uint8_t*>(const_cast<void*>(data));
    item.value.length = length;
    item.tag = tag;
    return TlvAddItem(buffer, &item, capacity, mode);
}

// Capacity 0 turns the space check off, so the caller must have room for the header and the value.
// The typed helpers below share this precondition.
int TlvAddValue(TlvBuffer* buffer, uint32_t tag, const void* data, uint32_t length, uint8_t mode) {
    return TlvAddValueChecked(buffer, tag, data, length, mode, 0);
}

// The terminating zero is not stored. An empty text is refused unless the mode is kTlvAppendEmpty.
int TlvAddString(TlvBuffer* buffer, uint32_t tag, const char* text, uint8_t mode) {
    return TlvAddValue(buffer, tag, text, static_cast<uint32_t>(std::strlen(text)), mode);
}

int TlvAddByte(TlvBuffer* buffer, uint32_t tag, uint8_t value, uint8_t mode) {
    return TlvAddValue(buffer, tag, &value, 1, mode);
}

int TlvAddWord(TlvBuffer* buffer, uint32_t tag, uint16_t value, uint8_t mode) {
    // Low byte first whatever the host's byte order, as TlvItemNumber expects: 0x1234 is stored as
    // 34 12.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return TlvAddValue(buffer, tag, bytes, 2, mode);
}

int TlvAddDword(TlvBuffer* buffer, uint32_t tag, uint32_t value, uint8_t mode) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return TlvAddValue(buffer, tag, bytes, 4, mode);
}

int TlvCopyBuffer(TlvBuffer* destination, const TlvBuffer* source, uint32_t capacity) {
    // Here capacity 0 means no room, not unchecked as in TlvAddItem.
    if (source->length > capacity) {
        return 0;
    }
    if (source->length != 0) {
        std::memmove(destination->data, source->data, source->length);
    }
    destination->length = source->length;
    return 1;
}

uint32_t TlvAppendBuffer(TlvBuffer* destination, const TlvBuffer* source, uint32_t capacity) {
    // Compared by subtraction because the sum of two 32-bit lengths could wrap.
    if (destination->length > capacity || source->length > capacity - destination->length) {
        return 0;
    }
    if (source->length != 0) {
        std::memmove(destination->data + destination->length, source->data, source->length);
    }
    destination->length += source->length;
    // An empty source also gives 0, so the result alone does not tell it from a refusal.
    return source->length;
}

// The pointer leads into the run itself and comes without a length. An item with an empty value
// still gives a non-null pointer.
uint8_t* TlvFindValue(TlvBuffer* buffer, uint32_t tag) {
    TlvItem item;
    item.tag = tag;
    return TlvFind(buffer, &item) ? item.value.data : nullptr;
}

int32_t TlvItemNumber(const TlvItem* item, int32_t defaultValue) {
    const uint8_t* v = item->value.data;
    // One and two bytes are taken as unsigned, so FF gives 255, while four bytes FF FF FF FF give
    // -1. Other lengths, 3 included, give the default.
    switch (item->value.length) {
        case 1:
            return v[0];
        case 2:
            return static_cast<int32_t>(v[0] | (v[1] << 8));
        case 4:
            return static_cast<int32_t>(uint32_t{v[0]} | (uint32_t{v[1]} << 8) |
                                        (uint32_t{v[2]} << 16) | (uint32_t{v[3]} << 24));
        default:
            return defaultValue;
    }
}

// The default covers both a missing item and one whose length is not 1, 2 or 4.
int32_t TlvGetNumber(TlvBuffer* buffer, uint32_t tag, int32_t defaultValue) {
    TlvItem item;
    item.tag = tag;
    if (!TlvFind(buffer, &item)) {
        return defaultValue;
    }
    return TlvItemNumber(&item, defaultValue);
}

int32_t TlvGetNumberOrZero(TlvBuffer* buffer, uint32_t tag) {
    return TlvGetNumber(buffer, tag, 0);
}

uint32_t TlvGetString(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize) {
    TlvItem item;
    item.tag = tag;
    if (!TlvFind(buffer, &item)) {
        return 0;
    }
    uint32_t count = item.value.length;
    // Keeps one byte for the terminator: 5 value bytes with outputSize 4 are cut to 3. A missing
    // tag has already returned by now, with output untouched.
    if (outputSize != 0 && count > outputSize - 1) {
        count = outputSize - 1;
    }
    if (count != 0) {
        std::memmove(output, item.value.data, count);
    }
    output[count] = '\0';
    return count;
}

uint32_t TlvCopyString(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize) {
    if (outputSize == 0) {
        return 0;
    }
    return TlvGetString(buffer, tag, output, outputSize);
}

uint32_t TlvReadString(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize) {
    if (outputSize == 0) {
        return 0;
    }
    // Needed because TlvGetString writes nothing when the tag is missing.
    output[0] = '\0';
    return TlvCopyString(buffer, tag, output, outputSize);
}

// Drops the count and returns output, so that the call can stand inside an expression.
char* TlvStringOf(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize) {
    TlvReadString(buffer, tag, output, outputSize);
    return output;
}

bool ListHasByte(const uint8_t* list, uint32_t length, uint8_t value) {
    // A null list means no restriction, whereas a list of length 0 contains nothing. ListHasWord
    // treats null the opposite way.
    if (list == nullptr) {
        return true;
    }
    return length != 0 && std::memchr(list, value, length) != nullptr;
}

bool ListHasWord(const uint8_t* list, uint32_t length, uint16_t value) {
    if (list == nullptr) {
        return false;
    }
    // Steps over whole entries and ignores an odd last byte. The list 34 12 78 56 holds 0x1234 and
    // 0x5678, but not 0x7812, which straddles two entries.
    for (uint32_t i = 0; i + 2 <= length; i += 2) {
        if (static_cast<uint16_t>(list[i] | (list[i + 1] << 8)) == value) {
            return true;
        }
    }
    return false;
}
