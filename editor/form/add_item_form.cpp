#include "editor/form/add_item_form.h"

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/model/description.h"
#include "editor/model/silent_abort.h"
#include "editor/model/value_rules.h"

namespace {

constexpr uint16_t kOfferedLocked =
    kFlagIdentity | kFlagCaption | kFlagRequired | kFlagIdentityPart;

// The first child of the parent with the tag; deleted (disabled) ones count only in expert mode.
TTreeNode* FirstChildWithTag(TTreeNode* parent, uint32_t tag, bool expert) {
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        TTreeNode* child = parent->Child(i);
        if (NodeTag(child) == tag && (expert || !child->Disabled())) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

TTreeNode* TAddItemForm::AddChildItem(TTreeNode* parent, uint16_t requiredMask) {
    TvstNodeData* parentData = nullptr;
    if (parent != nullptr) {
        parentData = parent == host_.DocumentTree().Root() ? &host_.DocumentRoot() : parent->Data();
    }
    if (parentData == nullptr) {
        throw EPlainException("Не указан родительский элемент для создаваемого элемента");
    }
    TTreeNode* parentElement = parentData->element;
    if (parentElement == nullptr) {
        throw EPlainException("Не найден описатель родительского элемента");
    }

    Entries.clear();
    const bool expert = host_.InExpertMode();
    for (size_t i = 0; i < parentElement->ChildCount(); ++i) {
        TTreeNode* element = parentElement->Child(i);
        if (NodeTag(element) != kTagDataElement) {
            continue;
        }
        uint32_t id = 0;
        if (!TDescription::ElementIdentifier(description_.StructureTree(), element, id)) {
            continue;
        }
        const uint16_t flags = static_cast<uint16_t>(
            description_.GetElementFlags(element) | (description_.GetChildFlags(element) & 0xFF) |
            (description_.GetInheritedFlags(element) & 0xFF));
        if ((flags & kFlagDisableEdit) != 0 && !expert && (flags & kOfferedLocked) == 0) {
            continue;
        }
        if (requiredMask != 0 && (flags & requiredMask) == 0) {
            continue;
        }
        // Only the first item of the tag decides; a constructed MULTIPLE element is offered
        // again while one exists, a primitive one never.
        const bool present = FirstChildWithTag(parent, id, expert) != nullptr &&
                             (!TlvIsConstructed(id) || (flags & kFlagMultiple) == 0);
        if (!present) {
            Entries.push_back({element->Data()->caption.str(), element});
        }
    }

    bool show = (requiredMask & kFlagRequired) == 0;
    if (Hook) {
        Hook(*this, parent, show, Entries);
    }
    if (show && !Entries.empty()) {
        Caption = "Выберите элемент:";
        if (!host_.ChooseElement(*this)) {
            Abort();
        }
        if (SelectedIndex < 0 || static_cast<size_t>(SelectedIndex) >= Entries.size()) {
            return nullptr;
        }
        return CreateChildItem(Entries[static_cast<size_t>(SelectedIndex)].element, parent);
    }
    // A required pass (or an empty list): every entry, in list order, without asking. The list
    // is kept aside, since each creation may run a pass of its own.
    const std::vector<TAddItemEntry> entries = Entries;
    TTreeNode* last = nullptr;
    for (const TAddItemEntry& entry : entries) {
        last = CreateChildItem(entry.element, parent);
    }
    return last;
}

TTreeNode* TAddItemForm::CreateChildItem(TTreeNode* element, TTreeNode* parent) {
    if (element == nullptr) {
        throw EPlainException("Не указан описатель родительского элемента");
    }
    if (element->Data() == nullptr) {
        throw EPlainException("Не найдены данные описателя родительского элемента");
    }
    TvstNodeData* parentData = nullptr;
    if (parent != nullptr) {
        parentData = parent == host_.DocumentTree().Root() ? &host_.DocumentRoot() : parent->Data();
    }
    if (parentData == nullptr) {
        throw EPlainException("Не найдены данные родительского элемента");
    }
    uint32_t tag = 0;
    if (!TDescription::ElementIdentifier(description_.StructureTree(), element, tag)) {
        throw EPlainException("Не найдены данные описателя родительского элемента");
    }

    // The record is complete before the node goes in, so the parent's sort sees it.
    auto data = std::make_unique<TvstNodeData>();
    data->tag = tag;
    data->element = element;
    data->caption = element->Data()->caption;
    data->value = std::make_unique<TValueRecord>();
    data->value->tag = tag;
    TValueRecord* value = data->value.get();
    TNodeTree* tree = &host_.DocumentTree();
    TTreeNode* node = tree->AddChild(parent, std::move(data));
    value->owner = node;
    node->Data()->flags = description_.ComputeNodeFlags(node);
    TValueRecord* parentValue = parentData->value.get();

    try {
        if (!TlvIsConstructed(tag)) {
            if (!host_.EditItem(value, parentValue, true)) {
                Abort();
            }
            TValueRules& rules = host_.ItemValueRules();
            rules.SetItem(value, parentValue, false);
            node->Data()->valueText = rules.DisplayText;
            node->Data()->caption = rules.NameText;
            tree->NodeChanged(node);
            host_.UpdateNodeCaption(parent, false, false);
            tree->SetFocusedNode(node);
            tree->SetSelected(node, true);
        } else {
            TAddItemForm required(description_, host_);
            required.Hook = Hook;
            required.AddChildItem(node, kFlagRequired);
            host_.UpdateNodeCaption(node, false, false);
            tree->NodeChanged(node);
        }
    } catch (...) {
        // Nothing of a failed or cancelled item stays, whatever its required pass had made.
        tree->DeleteNode(node);
        throw;
    }
    return node;
}

void TAddItemForm::FormCloseQuery(bool ok, int listIndex) {
    if (!ok) {
        return;
    }
    if (listIndex < 0 || static_cast<size_t>(listIndex) >= Entries.size()) {
        throw EPlainException("Не выбран элемент");
    }
    SelectedIndex = listIndex;
}
