// Reading the value records of tree nodes: description fields are user input, so a field shorter
// than its width is read over the bytes present, never past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/model/node_tree.h"

// The node's value bytes, null when it has no record, no value record or no bytes.
inline const TValueBytes* NodeBytes(const TTreeNode* node) {
    if (!node || !node->Data() || !node->Data()->value || node->Data()->value->bytes.empty()) {
        return nullptr;
    }
    return &node->Data()->value->bytes;
}

// Little-endian number of at most width bytes, over the bytes present.
inline uint32_t ReadLittleEndian(std::span<const uint8_t> bytes, size_t width) {
    uint32_t value = 0;
    size_t n = bytes.size() < width ? bytes.size() : width;
    for (size_t i = 0; i < n; ++i) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

inline std::vector<uint8_t> LittleEndianBytes(uint32_t value, size_t width) {
    std::vector<uint8_t> bytes(width);
    for (size_t i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// "%X" of a tag or number.
std::string UpperHex(uint32_t value);

// Adds a node whose record has the tag, texts and a value record of its own holding the bytes.
TTreeNode* AddValueNode(TNodeTree* tree, TTreeNode* parent, uint32_t tag, std::string caption,
                        std::string valueText, std::vector<uint8_t> bytes = {});
