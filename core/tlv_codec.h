#pragma once
// BER-style TLV items over caller-owned memory. No function allocates, frees or grows memory;
// success is 1 (or true), failure 0 (or false); nothing throws.
//
// A tag is a u32 holding the tag bytes big-endian without leading zero bytes (9F02, DF8001);
// bit 0x20 of its first byte marks a constructed item. Tag 0 means "any tag" in searches.

#include <cstdint>

// A run of items in caller-owned memory. `cursor` is the offset where the next search starts.
struct TlvBuffer {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t cursor = 0;
};

// Descriptor of one item found or to be added. `value` comes first so that a found item's value
// is searched with the same calls: pass &item.value where a TlvBuffer is expected.
struct TlvItem {
    TlvBuffer value;               // value bytes inside the run, their count, search cursor
    uint32_t reserved = 0;         // not used by the codec
    uint32_t tag = 0;              // tag number; as input to a search the tag sought (0 = any)
    uint32_t itemSize = 0;         // tag bytes + length bytes + value bytes
    uint8_t* itemStart = nullptr;  // first tag byte
};

// Modes of TlvAddItem.
constexpr uint8_t kTlvAppend = 0;
constexpr uint8_t kTlvReplace = 1;
constexpr uint8_t kTlvAppendEmpty = 2;

// Modes of TlvParseList.
constexpr uint8_t kTlvParseWhole = 0;
constexpr uint8_t kTlvParseHeaders = 1;
constexpr uint8_t kTlvParseTags = 2;

// Deepest nesting a recursive search descends into; deeper items are not searched.
constexpr uint32_t kTlvMaxDepth = 128;

// Appends the item (reads only item->value.data, item->value.length and item->tag).
// capacity: bytes available at buffer->data, 0 = unchecked. Refuses an empty value unless the
// mode is kTlvAppendEmpty, a tag whose bytes would not read back as the same tag, and an item
// that does not fit. kTlvReplace first deletes the first top-level item with the tag.
int TlvAddItem(TlvBuffer* buffer, const TlvItem* item, uint32_t capacity, uint8_t mode);

// Splits run->data/run->length (the cursor is not used) into at most maxCount items
// (0 = no limit; the array must hold that many). Returns the number stored.
uint32_t TlvParseList(const TlvBuffer* run, TlvItem* items, uint32_t maxCount, uint8_t mode);
uint32_t TlvParseItems(const TlvBuffer* run, TlvItem* items, uint32_t maxCount);
// kind 0: tags and lengths; kind 1: tags only.
uint32_t TlvParseTagList(const TlvBuffer* run, TlvItem* items, uint32_t maxCount, uint8_t kind);

// Finds the next item with item->tag (0 = any) from buffer->cursor; a top-level match moves the
// cursor behind the item, a match inside a constructed item (recursive) leaves it.
int TlvFindItem(TlvBuffer* buffer, TlvItem* item, bool recursive);
int TlvFind(TlvBuffer* buffer, TlvItem* item);  // from offset 0, recursive
int TlvFindFromStart(TlvBuffer* buffer, TlvItem* item, bool recursive);
int TlvFirstItem(TlvBuffer* buffer, TlvItem* item);
int TlvNextItem(TlvBuffer* buffer, TlvItem* item);

// Deletes the first top-level item with the tag. capacity (0 = unchecked) and newValueLength
// describe the item that will replace it; refuses (and changes nothing) when that would not fit.
int TlvDeleteItem(TlvBuffer* buffer, uint32_t tag, uint32_t capacity, uint32_t newValueLength);
int TlvRemoveItem(TlvBuffer* buffer, uint32_t tag);
// Removes every top-level item with the tag; returns 0.
int TlvRemoveAll(TlvBuffer* buffer, uint32_t tag);

bool TlvIsConstructed(uint32_t tag);
// Bytes TlvAddItem writes for the tag (1 to 4).
uint32_t TlvTagSize(uint32_t tag);
// Bytes TlvAddItem writes for the length (1 to 5).
uint32_t TlvLengthSize(uint32_t valueLength);
// True when the bytes TlvAddItem writes for the tag read back as the same tag.
bool TlvIsValidTag(uint32_t tag);

int TlvAddValue(TlvBuffer* buffer, uint32_t tag, const void* data, uint32_t length, uint8_t mode);
int TlvAddValueChecked(TlvBuffer* buffer, uint32_t tag, const void* data, uint32_t length,
                       uint8_t mode, uint32_t capacity);
int TlvAddString(TlvBuffer* buffer, uint32_t tag, const char* text, uint8_t mode);
int TlvAddByte(TlvBuffer* buffer, uint32_t tag, uint8_t value, uint8_t mode);
int TlvAddWord(TlvBuffer* buffer, uint32_t tag, uint16_t value, uint8_t mode);
int TlvAddDword(TlvBuffer* buffer, uint32_t tag, uint32_t value, uint8_t mode);

// Copies the source's bytes over destination->data and sets its length; 0 (nothing copied)
// when they exceed capacity.
int TlvCopyBuffer(TlvBuffer* destination, const TlvBuffer* source, uint32_t capacity);
// Appends the source's bytes; returns the source's length, 0 (nothing appended) when the result
// would exceed capacity.
uint32_t TlvAppendBuffer(TlvBuffer* destination, const TlvBuffer* source, uint32_t capacity);

// Value of the first item with the tag at any depth, null when missing.
uint8_t* TlvFindValue(TlvBuffer* buffer, uint32_t tag);
// Little-endian value of 1, 2 or 4 bytes, else defaultValue.
int32_t TlvItemNumber(const TlvItem* item, int32_t defaultValue);
int32_t TlvGetNumber(TlvBuffer* buffer, uint32_t tag, int32_t defaultValue);
int32_t TlvGetNumberOrZero(TlvBuffer* buffer, uint32_t tag);

// Copies the value of the first item with the tag at any depth and a terminating 00; with
// outputSize N (0 = no limit) at most N - 1 value bytes. Returns the value bytes copied.
uint32_t TlvGetString(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize);
// As TlvGetString; outputSize is required (0 = no room: nothing is written).
uint32_t TlvCopyString(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize);
// output[0] := 00 first, so a missing tag leaves an empty text.
uint32_t TlvReadString(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize);
char* TlvStringOf(TlvBuffer* buffer, uint32_t tag, char* output, uint32_t outputSize);

// True when the byte occurs in the list; a null list counts as containing every byte.
bool ListHasByte(const uint8_t* list, uint32_t length, uint8_t value);
// True when one of the list's whole 2-byte little-endian entries equals the number.
bool ListHasWord(const uint8_t* list, uint32_t length, uint16_t value);
