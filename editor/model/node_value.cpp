/*
 * Builds a tree node together with its data and value record, and prints numbers as hexadecimal
 * text.
 */
#include "editor/model/node_value.h"

#include <cstdio>

std::string UpperHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

TTreeNode* AddValueNode(TNodeTree* tree, TTreeNode* parent, uint32_t tag, std::string caption,
                        std::string valueText, std::vector<uint8_t> bytes) {
    auto data = std::make_unique<TvstNodeData>();
    data->tag = tag;
    data->caption = std::move(caption);
    data->valueText = std::move(valueText);
    data->value = std::make_unique<TValueRecord>();
    data->value->tag = tag;
    data->value->bytes = std::move(bytes);
    // Taken before data is moved into the tree: the record's owner is the node, which exists only
    // after AddChild.
    TValueRecord* value = data->value.get();
    TTreeNode* node = tree->AddChild(parent, std::move(data));
    value->owner = node;
    return node;
}
