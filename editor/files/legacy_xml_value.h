// One primitive value in the legacy XML parameter format: how the writer spells value bytes as
// TYPE, FORMAT, VALUE_COUNT, VALUE_LENGTH and VALUE texts, and how the reader turns those texts
// back into bytes. Texts are UTF-8; value bytes of text items are code page 866.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Largest value one primitive item may have: what a two-byte TLV length field carries.
constexpr uint32_t kLegacyMaxValueSize = 0xFFFF;

// The description fields that govern a value's presentation (from the tag's governing
// definition); a field the definition lacks keeps its default.
struct TLegacyValueRule {
    uint32_t dataType = 255;     // DF8003
    uint8_t format = 4;          // DF8004, HEX by default
    uint8_t editMode = 0;        // DF8005
    uint16_t elementLength = 0;  // DF8006, in units of the data type
};

// A value as the file spells it.
struct TLegacyValue {
    uint32_t dataType = 0;  // 1 to 4
    uint8_t format = 0;     // 1 to 6
    uint32_t valueCount = 0;
    uint32_t valueLength = 0;         // units of the data type per element
    std::vector<std::string> values;  // one text per element
};

// What a primitive ITEM of a file holds for its value: codes from TYPE and FORMAT, the count and
// length (0 when missing or not a number), and the child nodes of VALUES in order: the text of a
// VALUE element (empty when it has none) or nullopt for any other node.
struct TLegacyValueTexts {
    uint32_t dataType = 0;
    uint8_t format = 0;
    uint32_t valueCount = 0;
    uint32_t valueLength = 0;
    bool hasValues = false;
    std::vector<std::optional<std::string>> children;
};

// Bytes of one unit of a data type: 1 for CHAR and BYTE, 2 for WORD, 4 for DWORD, 0 otherwise.
uint32_t LegacyUnitSize(uint32_t dataType);

// The presentation of the value bytes under the rule. Values that the rule's presentation would
// not carry back unchanged (cut elements, texts the format cannot hold) are written as one
// BYTE/HEX element holding all the bytes.
TLegacyValue PresentLegacyValue(std::span<const uint8_t> bytes, const TLegacyValueRule& rule);

// Decodes the texts of one item into destination (capacity bytes, zeroed by the caller) and
// returns the number of value bytes. Never writes past capacity. Throws EPlainException, naming
// the tag and the text, for an IPADDR text that is no address and for the text of a number
// element (NUM, HEX, PERCENT, AMOUNT) that is no number; an empty text reads as 0.
uint32_t DecodeLegacyValue(const TLegacyValueTexts& texts, uint32_t tag, uint8_t* destination,
                           uint32_t capacity);

// Upper bound of the bytes DecodeLegacyValue writes: count x length x unit, in 64 bits.
uint64_t LegacyValueSize(uint32_t dataType, uint32_t valueCount, uint32_t valueLength);
