// The commands by which the user changes the document by hand: delete, edit, add beside and
// under (through the element chooser), copy and paste, and drag and drop in description editing;
// with the value editor's and the chooser's hooks.
#include <algorithm>

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "editor/form/add_item_form.h"
#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/model/node_value.h"
#include "editor/model/silent_abort.h"
#include "editor/model/tlv_items.h"
#include "editor/model/ui_services.h"

namespace {

constexpr uint16_t kRequiredByOwner = kFlagIdentity | kFlagRequired | kFlagIdentityPart;

bool InSubtree(const TTreeNode* node, const TTreeNode* top) {
    for (; node != nullptr; node = node->Parent()) {
        if (node == top) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- Delete ----

void TKorvelForm::ItemDeleteActionExecute() {
    TTreeNode* node = vstTagTree.FocusedNode();
    if (node == nullptr || node->Data() == nullptr) {
        return;
    }
    TvstNodeData& data = *node->Data();
    if ((data.flags & kRequiredByOwner) != 0) {
        throw EPlainException(
            "Удаление данного элемента невозможно\nОн является обязательным для своего "
            "элемента-владельца");
    }
    TTreeNode* parent = node->Parent();
    IUiServices& ui = UiServices();
    if (DocumentMode == TDocumentMode::Parameters && parent != nullptr &&
        parent->Data() != nullptr && HasChildFlag(parent->Data()->element, kFlagIdentity) &&
        CountDataLeaves(parent) <= 1) {
        if (ui.MessageBox("Вы удаляете последний элемент данных в элементе-владельце.\nЭто "
                          "приведет к удалению всего элемента-владельца целиком.Продолжать?",
                          TMessageKind::Warning, kButtonsOkCancel) != TDialogResult::Ok) {
            Abort();
        }
    } else if (ui.MessageBox("Вы действительно хотите удалить параметр\n\"" + data.caption + "\"?",
                             TMessageKind::Confirmation, kButtonsYesNo) != TDialogResult::Yes) {
        Abort();
    }
    RemoveNode(node, true);
    // An identity-keyed owner without data left is hidden with it.
    UpdateNodeCaption(parent, false, true);
    DocumentModified = true;
}

// ---- Edit ----

void TKorvelForm::ItemEditActionExecute() {
    TTreeNode* node = vstTagTree.FocusedNode();
    if (node == nullptr || node->Data() == nullptr) {
        return;
    }
    TvstNodeData& data = *node->Data();
    if (data.value == nullptr || TlvIsConstructed(data.tag)) {
        return;  // only primitive values are edited
    }
    TValueRecord* value = data.value.get();
    TTreeNode* parent = node->Parent();
    TValueRecord* parentValue = parent && parent->Data() ? parent->Data()->value.get() : nullptr;
    const bool editable = !((data.flags & kFlagDisableEdit) != 0 && ExpertMode == 0);
    if (editable && (data.flags & kFlagWarningEdit) != 0 &&
        UiServices().MessageBox("Вы изменяте потенциально небезопасный элемент!\n\nПродолжать?",
                                TMessageKind::Warning, kButtonsOkCancel) != TDialogResult::Ok) {
        Abort();
    }
    if (!EditItem(value, parentValue, editable) || !editable) {
        return;
    }
    EditForm.SetItem(value, parentValue, false);
    data.valueText = EditForm.DisplayText;
    vstTagTree.NodeChanged(node);
    // Captions built from this value follow it.
    UpdateNodeCaption(parent, false, true);
    DocumentModified = true;
}

// ---- Add ----

void TKorvelForm::ItemNewActionExecute() {
    TTreeNode* focused = vstTagTree.FocusedNode();
    InsertNewItem(focused != nullptr ? focused->Parent() : vstTagTree.Root());
}

void TKorvelForm::ItemNewChildActionExecute() {
    TTreeNode* focused = vstTagTree.FocusedNode();
    if (focused == nullptr || focused->Data() == nullptr) {
        return;
    }
    const TValueRecord* value = focused->Data()->value.get();
    if (value == nullptr || TlvIsConstructed(value->tag)) {
        InsertNewItem(focused);
    }
}

void TKorvelForm::InsertNewItem(TTreeNode* parent) {
    TAddItemForm chooser(Description, *this);
    chooser.Hook = [this](TAddItemForm& form, TTreeNode* under, bool& show,
                          std::vector<TAddItemEntry>& entries) {
        OfferGenericItem(form, under, show, entries);
    };
    // A required pass focuses each item it commits; when the new item is removed after all, the
    // focus goes back to the node it was on, which the removal never touches.
    TTreeNode* const focused = vstTagTree.FocusedNode();
    try {
        if (chooser.AddChildItem(parent, 0) != nullptr) {
            DocumentModified = true;
        }
    } catch (...) {
        if (vstTagTree.FocusedNode() == nullptr) {
            vstTagTree.SetFocusedNode(focused);
        }
        throw;
    }
}

void TKorvelForm::OfferGenericItem(TAddItemForm& /*chooser*/, TTreeNode* parent, bool& /*show*/,
                                   std::vector<TAddItemEntry>& entries) {
    if (parent == nullptr || parent == DataTree->Root() || parent->Data() == nullptr) {
        return;
    }
    TTreeNode* element = parent->Data()->element;
    uint32_t elementId = 0;
    if (NodeTag(element) != kTagDataElement ||
        !TDescription::ElementIdentifier(StructureTree, element, elementId) ||
        elementId != kTagDataElement) {
        return;
    }
    // The parent is a structure element; one of a constructed tag may hold nested ones.
    uint32_t ownId = 0;
    if (TDescription::ElementIdentifier(DataTree, parent, ownId) && TlvIsConstructed(ownId)) {
        entries.push_back({element->Data()->caption.str(), element});
    }
}

// ---- The value editor's hooks ----

void TKorvelForm::FillTypeList(TValueRules& /*editor*/, TValueRecord* item,
                               std::vector<TValueLine>& list, TValueRecord* parent) {
    if (DocumentMode != TDocumentMode::Description && DocumentMode != TDocumentMode::Parameters) {
        return;
    }
    uint32_t container = 0;
    if (item != nullptr && item->tag == kTagDataType) {
        container = kTagTypeDefinitions;
    } else if (parent != nullptr && parent->tag == kTagDataElement) {
        container = kTagTagDefinitions;
    } else {
        return;
    }
    // The tree that holds the description now: the document in description editing, and also
    // a description file that is being loaded as the structure (into a scratch tree).
    TNodeTree* tree = DocumentMode == TDocumentMode::Description || StructureTree != &vstStrucTree
                          ? DataTree
                          : StructureTree;
    TTreeNode* definitions =
        FindChildByTag(tree, FindChildByTag(tree, nullptr, kTagDescriptionRoot), container);
    for (size_t i = 0; definitions != nullptr && i < definitions->ChildCount(); ++i) {
        TTreeNode* definition = definitions->Child(i);
        uint32_t id = 0;
        if (NodeTag(definition) == kTagElementDefinition &&
            TDescription::ElementIdentifier(tree, definition, id)) {
            list.push_back({definition->Data()->caption.str(),
                            NodeBytes(FindChildByTag(tree, definition, kTagIdentifier))->ToVector(),
                            false});
        }
    }
}

void TKorvelForm::SetIdentifierLimits(TValueRules& /*editor*/, TValueRecord* item,
                                      ValueSettings& settings, TValueRecord* parent) {
    if (item == nullptr || item->tag != kTagIdentifier || parent == nullptr ||
        parent->tag != kTagDataElement) {
        return;
    }
    settings.Format = kFormatHex;
    settings.EditMode = kEditVariant;
    settings.ElementLength = 4;
    settings.MinLength = 4;
    settings.MaxLength = 4;
}

// ---- Clipboard ----

std::string TKorvelForm::ClipboardFormat() const {
    return DocumentMode == TDocumentMode::Description  ? "TLI Data"
           : DocumentMode == TDocumentMode::Parameters ? "TLV Data"
                                                       : "";
}

void TKorvelForm::ClipCopyActionExecute() {
    const std::string format = ClipboardFormat();
    if (format.empty()) {
        return;
    }
    // Deleted items are never copied (the serialiser leaves them out).
    MemoryStream stream;
    SaveDocumentStream(stream, SelectionMode ? TSelection::Ticked : TSelection::Focused);
    if (stream.Size() > 0) {
        SetClipboardData(format, stream.Bytes());
    }
}

void TKorvelForm::ClipPasteActionExecute() {
    const std::string format = ClipboardFormat();
    if (format.empty()) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (!GetClipboardData(format, bytes)) {
        throw EPlainException("В буфере обмена нет данных в формате \"" + format + "\"");
    }
    // Any program may have put the bytes there: only the whole items before the first damage
    // are taken.
    const std::vector<TlvItem> items = SplitItems(bytes);
    const bool anyItem = std::any_of(items.begin(), items.end(), [](const TlvItem& item) {
        return item.tag != 0 && TlvIsValidTag(item.tag);
    });
    if (!anyItem) {
        throw EPlainException(
            "Данные в буфере обмена не содержат ни одного целого элемента.\n"
            "Документ не изменен.");
    }
    const TlvItem& last = items.back();
    const size_t whole = static_cast<size_t>(last.itemStart - bytes.data()) + last.itemSize;
    // The merge keeps the tree as the user sees it: expansion and focus stay.
    keepExpansion_ = true;
    struct TRestore {
        bool& flag;
        ~TRestore() { flag = false; }
    } restore{keepExpansion_};
    LoadDocumentStream(TDocumentKind::Current, std::span<const uint8_t>(bytes.data(), whole),
                       TMergeMode::Merge);
}

// ---- Focus and drag and drop ----

void TKorvelForm::vstTagTreeFocusChanged(TTreeNode* node) {
    if (TTreeNode* old = vstTagTree.FocusedNode(); old != nullptr && old != node) {
        vstTagTree.SetSelected(old, false);
    }
    vstTagTree.SetFocusedNode(node);
    if (node != nullptr) {
        vstTagTree.SetSelected(node, true);
    }
}

bool TKorvelForm::vstTagTreeDragAllowed(TTreeNode* node) const {
    return StructureLoaded != 0 && DocumentMode == TDocumentMode::Description && Busy == 0 &&
           node != nullptr && node->Parent() != nullptr && node->Parent() != vstTagTree.Root();
}

bool TKorvelForm::vstTagTreeStartDrag() {
    DragSource = vstTagTree.FocusedNode();
    if (DocumentMode != TDocumentMode::Description || !vstTagTreeDragAllowed(DragSource)) {
        DragSource = nullptr;
        return false;
    }
    return true;
}

bool TKorvelForm::vstTagTreeDragOver(bool fromDataTree, TTreeNode* target, TDropMode mode) const {
    TTreeNode* source = DragSource;
    if (DocumentMode != TDocumentMode::Description || Busy != 0 || !fromDataTree ||
        mode == TDropMode::Nowhere || target == nullptr || !vstTagTreeDragAllowed(source) ||
        source->Data() == nullptr || target->Data() == nullptr) {
        return false;
    }
    // A node never goes into its own subtree, and nothing goes under a primitive item, whose
    // children would never be written.
    if (InSubtree(target, source) ||
        (mode == TDropMode::OnNode && !TlvIsConstructed(target->Data()->tag))) {
        return false;
    }
    return target->Parent() == source->Parent() ||
           (source->Data()->tag == kTagDataElement && target->Data()->tag == kTagDataElement);
}

bool TKorvelForm::vstTagTreeDragDrop(TTreeNode* target, TDropMode mode) {
    if (!vstTagTreeDragOver(true, target, mode)) {
        return false;
    }
    TTreeNode* source = DragSource;
    if (mode == TDropMode::OnNode) {
        vstTagTree.MoveNode(source, target, target->ChildCount());
    } else {
        // Positions count the new parent's children once the source has left them.
        size_t index = target->Index();
        if (source->Parent() == target->Parent() && source->Index() < index) {
            --index;
        }
        vstTagTree.MoveNode(source, target->Parent(), mode == TDropMode::Above ? index : index + 1);
    }
    DocumentModified = true;
    return true;
}

void TKorvelForm::vstTagTreeEndDrag() {
    DragSource = nullptr;
}
