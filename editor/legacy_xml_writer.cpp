/*
 * Walks a node tree depth first and builds a legacy XML document in memory, which is printed and
 * written to disk only once it is complete. Nodes become nested ITEM elements, and primitive
 * values are presented by the rule derived from their tag's type definition. The top level is
 * handled apart from the recursion, because there a group may be replaced by its items.
 */
#include "editor/legacy_xml_writer.h"

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "editor/korvel_form.h"
#include "editor/legacy_xml_document.h"
#include "editor/node_value.h"
#include "editor/whole_file.h"

using tinyxml2::XMLElement;

namespace {

// The callers return or move on before they look at children, so a skipped node takes its whole
// subtree with it.
bool Skipped(const TKorvelForm& form, const TTreeNode* node) {
    return node == nullptr || node->Data() == nullptr ||
           (node->Disabled() && form.IncludeDisabled == 0);
}

}  // namespace

// Each field found overrides one default of the rule; an unknown tag or an absent field leaves the
// defaults standing.
TLegacyValueRule LegacyValueRuleOf(const TKorvelForm& form, uint32_t tag) {
    TLegacyValueRule rule;
    TTreeNode* definition = form.FindTypeDefinition(tag);
    if (definition == nullptr) {
        return rule;
    }
    auto field = [&](uint32_t fieldTag) {
        return NodeBytes(form.FindChildByTag(form.StructureTree, definition, fieldTag));
    };
    if (const auto* type = field(kTagDataType)) {
        rule.dataType = ReadLittleEndian(*type, 4);
    }
    if (const auto* format = field(kTagDataFormat)) {
        rule.format = (*format)[0];
    }
    if (const auto* mode = field(kTagEditMode)) {
        rule.editMode = (*mode)[0];
    }
    if (const auto* length = field(kTagMinLength)) {
        rule.elementLength = static_cast<uint16_t>(ReadLittleEndian(*length, 2));
    }
    return rule;
}

void WriteXmlItem(const TKorvelForm& form, const TNodeTree& tree, TTreeNode* node,
                  XMLElement* parent) {
    if (Skipped(form, node)) {
        return;
    }
    const TvstNodeData& data = *node->Data();
    XMLElement* item = AppendXmlItemElement(parent, data.tag, data.caption);
    // A constructed node, or one without a value, gets just TAG and CAPTION here; its content
    // follows as nested items.
    if (data.value && !TlvIsConstructed(data.tag)) {
        AppendXmlValue(item,
                       PresentLegacyValue(data.value->bytes, LegacyValueRuleOf(form, data.tag)));
    }
    if (node->HasChildren()) {
        XMLElement* items = item->InsertNewChildElement(XmlElementNames[kXmlItems]);
        for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            WriteXmlItem(form, tree, child, items);
        }
    }
}

void WriteXmlDocument(const TKorvelForm& form, const TNodeTree& tree,
                      tinyxml2::XMLDocument& document) {
    XMLElement* items = StartLegacyXmlDocument(document);
    const bool groups = form.DocumentMode == 2;
    for (TTreeNode* node = tree.GetFirst(); node; node = node->NextSibling()) {
        if (Skipped(form, node)) {
            continue;
        }
        // An item outside every group stands at the top level itself; an empty group writes
        // nothing.
        const TvstNodeData& data = *node->Data();
        const bool item = data.value && data.value->HasValue();
        // In mode 2 a primitive node without a value but with three children adds three ITEMs
        // straight to the root's ITEMS. The same node with a value is written itself, with its
        // children nested in it.
        if (!groups || item || (node->HasChildren() && TlvIsConstructed(data.tag))) {
            WriteXmlItem(form, tree, node, items);
        } else {
            // A reader ignores what a primitive ITEM holds; the items find their group again
            // when the file is loaded.
            for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling()) {
                WriteXmlItem(form, tree, child, items);
            }
        }
    }
}

void SaveLegacyXmlFile(const TKorvelForm& form, const TNodeTree& tree, const std::string& path,
                       const std::function<void()>& confirmEmpty) {
    tinyxml2::XMLDocument document;
    WriteXmlDocument(form, tree, document);
    const XMLElement* items = document.RootElement()->FirstChildElement();
    // This runs before the file is opened for writing. The callback returns nothing, so it can
    // stop the save only by throwing, and the file at the path then stays as it was.
    if (confirmEmpty && (items == nullptr || items->NoChildren())) {
        confirmEmpty();
    }
    const std::string text = PrintXmlDocument(document);
    WriteWholeFile(path, text.data(), text.size());
}
