// Writing the data tree in the legacy XML parameter format: each node an ITEM with its tag and
// caption, a primitive value with the presentation its description gives it.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "editor/model/document_codes.h"
#include "editor/files/legacy_xml_value.h"

class TDescription;
class TNodeTree;
class TTreeNode;

// How the document's tree is written.
struct TLegacyXmlOptions {
    // The top level holds group nodes (parameter editing).
    bool groups = false;
    // Whether disabled (deleted) nodes are written.
    TDisabledNodes disabled = TDisabledNodes::Included;
};

// The presentation rule of a tag: the fields of its governing definition in the structure tree.
TLegacyValueRule LegacyValueRuleOf(const TDescription& description, uint32_t tag);

// Prints the document (declaration, `description`, ITEMS) with the tree's nodes. Group nodes
// with a primitive tag, which could not carry their items, give their items directly.
void WriteXmlDocument(const TDescription& description, const TNodeTree& tree,
                      TLegacyXmlOptions options, tinyxml2::XMLPrinter& printer);

// The tree as a legacy XML file, printed straight into it (the old file stays when writing
// fails). confirmEmpty (may be empty) runs before a document without items is written; it ends
// the save by throwing.
void SaveLegacyXmlFile(const TDescription& description, const TNodeTree& tree,
                       TLegacyXmlOptions options, const std::string& path,
                       const std::function<void()>& confirmEmpty = {});
