#include "editor/files/legacy_xml_writer.h"

#include <unordered_map>

#include "core/atomic_file.h"
#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "core/xml_file_printer.h"
#include "editor/model/description.h"
#include "editor/files/legacy_xml_document.h"
#include "editor/model/node_value.h"
#include "editor/files/whole_file.h"

namespace {

bool Skipped(TLegacyXmlOptions options, const TTreeNode* node) {
    return node == nullptr || node->Data() == nullptr ||
           (node->Disabled() && options.disabled == TDisabledNodes::Omitted);
}

// Calls visit with each node that is an ITEM of the document's ITEMS, in order, until it
// answers false. An item outside every group stands at the top level itself; an empty group
// gives nothing; a group with a primitive tag gives its items directly (a reader ignores what a
// primitive ITEM holds; the items find their group again when the file is loaded).
void ForEachTopItem(TLegacyXmlOptions options, const TNodeTree& tree,
                    const std::function<bool(TTreeNode*)>& visit) {
    const bool groups = options.groups;
    for (TTreeNode* node = tree.GetFirst(); node; node = node->NextSibling()) {
        if (Skipped(options, node)) {
            continue;
        }
        const TvstNodeData& data = *node->Data();
        const bool item = data.value && data.value->HasValue();
        if (!groups || item || (node->HasChildren() && TlvIsConstructed(data.tag))) {
            if (!visit(node)) {
                return;
            }
            continue;
        }
        for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            if (!Skipped(options, child) && !visit(child)) {
                return;
            }
        }
    }
}

}  // namespace

TLegacyValueRule LegacyValueRuleOf(const TDescription& description, uint32_t tag) {
    TLegacyValueRule rule;
    TTreeNode* definition = description.FindTypeDefinition(tag);
    if (definition == nullptr) {
        return rule;
    }
    auto field = [&](uint32_t fieldTag) {
        return NodeBytes(description.FindChild(definition, fieldTag));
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

namespace {

// The rules of the tags met while one document is written: the description does not change
// meanwhile, and a large set holds many items of each tag.
class TRulesByTag {
  public:
    explicit TRulesByTag(const TDescription& description) : description_(description) {}
    const TLegacyValueRule& Of(uint32_t tag) {
        auto found = rules_.find(tag);
        if (found == rules_.end()) {
            found = rules_.emplace(tag, LegacyValueRuleOf(description_, tag)).first;
        }
        return found->second;
    }

  private:
    const TDescription& description_;
    std::unordered_map<uint32_t, TLegacyValueRule> rules_;
};

void WriteXmlItem(TLegacyXmlOptions options, TRulesByTag& rules, TTreeNode* node,
                  tinyxml2::XMLPrinter& printer) {
    if (Skipped(options, node)) {
        return;
    }
    const TvstNodeData& data = *node->Data();
    OpenXmlItemElement(printer, data.tag, data.caption);
    if (data.value && !TlvIsConstructed(data.tag)) {
        PrintXmlValue(printer, PresentLegacyValue(data.value->bytes, rules.Of(data.tag)));
    }
    if (node->HasChildren()) {
        printer.OpenElement(XmlElementNames[kXmlItems]);
        for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            WriteXmlItem(options, rules, child, printer);
        }
        printer.CloseElement();
    }
    printer.CloseElement();
}

}  // namespace

void WriteXmlDocument(const TDescription& description, const TNodeTree& tree,
                      TLegacyXmlOptions options, tinyxml2::XMLPrinter& printer) {
    StartLegacyXmlDocument(printer);
    TRulesByTag rules(description);
    ForEachTopItem(options, tree, [&](TTreeNode* node) {
        WriteXmlItem(options, rules, node, printer);
        return true;
    });
    EndLegacyXmlDocument(printer);
}

void SaveLegacyXmlFile(const TDescription& description, const TNodeTree& tree,
                       TLegacyXmlOptions options, const std::string& path,
                       const std::function<void()>& confirmEmpty) {
    if (confirmEmpty) {
        bool empty = true;
        ForEachTopItem(options, tree, [&](TTreeNode*) { return empty = false; });
        if (empty) {
            confirmEmpty();
        }
    }
    TAtomicFileWriter file;
    int error = file.Open(path);
    if (error == 0) {
        TXmlFilePrinter printer(file);
        WriteXmlDocument(description, tree, options, printer);
        error = file.Commit();
    }
    if (error != 0) {
        FailWriting(path, error);
    }
}
