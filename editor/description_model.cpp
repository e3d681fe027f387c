// The description in the structure tree: loading it for a document mode, the lookups of tag and
// type definitions, and the access-flag rules of elements.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "core/regular_file.h"
#include "core/tlv_defs.h"
#include "editor/korvel_form.h"
#include "editor/meta_description.h"
#include "editor/node_value.h"
#include "editor/silent_abort.h"
#include "editor/ui_services.h"
#include "terminal/app_exception.h"

// Without padding or prefix: 0x9F02 gives "9F02" and 0 gives "0". Eight digits and the terminator
// fit the buffer easily.
std::string UpperHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Adds a node that holds both the shown text and the raw bytes. The tree takes ownership of the
// data.
TTreeNode* AddValueNode(TNodeTree* tree, TTreeNode* parent, uint32_t tag, std::string caption,
                        std::string valueText, std::vector<uint8_t> bytes) {
    auto data = std::make_unique<TvstNodeData>();
    data->tag = tag;
    data->caption = std::move(caption);
    data->valueText = std::move(valueText);
    data->value = std::make_unique<TValueRecord>();
    data->value->tag = tag;
    data->value->bytes = std::move(bytes);
    // Taken before data is moved away. The record itself stays at its address, so the pointer
    // remains valid for setting the owner, which does not exist until AddChild returns.
    TValueRecord* value = data->value.get();
    TTreeNode* node = tree->AddChild(parent, std::move(data));
    value->owner = node;
    return node;
}

namespace {

// The executable's path with the extension of its last component replaced by ".tli".
std::string DefaultDescriptionPath() {
    char path[PATH_MAX];
    // readlink does not terminate the text, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "korvel.tli";
    }
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    size_t dot = exe.rfind('.');
    // The dot must lie in the last component and not be its first character. In "/opt/v1.2/korvel"
    // the dot is before the last slash, so nothing is cut and ".tli" is appended.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        exe.erase(dot);
    }
    return exe + ".tli";
}

// Restores the swapped trees and frees nothing else; runs on every way out of a description load.
struct TTreeSwap {
    TKorvelForm& form;
    TNodeTree* structure;
    TNodeTree* data;
    ~TTreeSwap() {
        form.StructureTree = structure;
        form.DataTree = data;
    }
};

// Ends the update on every way out, also when loading throws.
struct TUpdateScope {
    TNodeTree* tree;
    explicit TUpdateScope(TNodeTree* t) : tree(t) { tree->BeginUpdate(); }
    ~TUpdateScope() { tree->EndUpdate(); }
};

}  // namespace

void TKorvelForm::LoadDescription(TDocumentMode mode) {
    struct TRefresh {
        TKorvelForm& form;
        ~TRefresh() { form.InitRootData(); }
    } refresh{*this};

    if (mode != TDocumentMode::Parameters) {
        LoadStructure(StructureTree, {});
        return;
    }
    if (DescriptionPath.empty()) {
        DescriptionPath = DefaultDescriptionPath();
    }
    std::vector<uint8_t> bytes;
    const TFileError error = AppendRegularFile(DescriptionPath, kMaxParameterFileBytes, bytes);
    // An empty file would mean "the meta-description" to LoadStructure and then drop every
    // parameter silently; it is as unusable as a missing one.
    if (error || bytes.empty()) {
        IUiServices& ui = UiServices();
        ui.Beep(TBeepKind::Error);
        // A file refused for what it is says why: nothing else would tell a pipe or a file too
        // large from a missing one.
        ui.MessageBox("Ошибка открытия файла описания параметров\n" + DescriptionPath +
                          (error.Refused() ? "\n" + FileErrorText(error) : ""),
                      TMessageKind::Error, kButtonOk);
        Abort();
    }
    try {
        LoadStructure(StructureTree, bytes);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& error) {
        IUiServices& ui = UiServices();
        ui.Beep(TBeepKind::Error);
        ui.MessageBox(
            "Ошибка открытия файла описания параметров\n" + DescriptionPath + "\n\n" + error.what(),
            TMessageKind::Error, kButtonOk);
        Abort();
    }
}

void TKorvelForm::LoadStructure(TNodeTree* tree, std::span<const uint8_t> stream) {
    StructureLoaded = 0;
    TUpdateScope update(tree);
    if (tree == &vstStrucTree) {
        // The data tree's element links point into the structure that is about to go.
        vstTagTree.Clear();
        RootData.element = nullptr;
    }
    tree->Clear();
    DocumentMode = TDocumentMode::Description;
    if (stream.empty()) {
        TMemIniFile ini;
        ini.LoadFromLines(MetaDescriptionLines());
        BuildStructureFromIni(tree, ini);
        StructureLoaded = 1;
        return;
    }

    TNodeTree meta;
    LoadStructure(&meta, {});
    StructureLoaded = 0;
    {
        TTreeSwap swap{*this, StructureTree, DataTree};
        StructureTree = &meta;
        DataTree = tree;
        DocumentMode = TDocumentMode::Parameters;
        try {
            LoadDocumentStream(TDocumentKind::Current, stream, TMergeMode::Replace);
        } catch (...) {
            // A failed description leaves no half-loaded structure behind.
            tree->Clear();
            DocumentMode = TDocumentMode::None;
            throw;
        }
        StructureLoaded = 1;
    }
    // The loader's element links point into the meta-description, which goes now.
    for (TTreeNode* node = tree->GetFirst(); node; node = tree->GetNext(node)) {
        node->Data()->element = nullptr;
    }
    DocumentMode = TDocumentMode::Parameters;
}

// Links the root data to the data structure container of the current description, or to null when
// the description lacks it. It has to run again after each structure load, because the old element
// pointer does not survive one.
void TKorvelForm::InitRootData() {
    RootData = TvstNodeData{};
    TTreeNode* root = FindChildByTag(StructureTree, nullptr, kTagDescriptionRoot);
    RootData.element = root ? FindChildByTag(StructureTree, root, kTagDataStructure) : nullptr;
}

TTreeNode* TKorvelForm::FindChildByTag(const TNodeTree* tree, TTreeNode* parent,
                                       uint32_t tag) const {
    if (!parent) {
        if (!tree) {
            return nullptr;
        }
        parent = tree->Root();
    }
    return parent->FindChild(tag);
}

TTreeNode* TKorvelForm::FindDefinition(const TNodeTree*, TTreeNode* parent, uint32_t id,
                                       uint32_t tag) const {
    if (!parent) {
        return nullptr;
    }
    // The identifier is the first DF8001 child, four bytes little-endian.
    const uint8_t key[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                            static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    return parent->FindKeyedChild(tag, kTagIdentifier, key);
}

const TKorvelForm::TTagDefinitions& TKorvelForm::TagDefinitions(uint32_t tag) const {
    auto derive = [&] {
        TTagDefinitions found;
        TTreeNode* root = FindChildByTag(StructureTree, nullptr, kTagDescriptionRoot);
        if (root) {
            found.tag = FindDefinition(StructureTree,
                                       FindChildByTag(StructureTree, root, kTagTagDefinitions), tag,
                                       kTagElementDefinition);
            found.type = DeriveTypeDefinition(found.tag);
        }
        return found;
    };
    if (!StructureTree) {
        return uncachedDefinitions_ = derive();
    }
    // Every item loaded, edited or written asks for its tag's definitions.
    ForgetChangedDescription();
    if (const auto found = tagDefinitions_.find(tag); found != tagDefinitions_.end()) {
        return found->second;
    }
    return tagDefinitions_.emplace(tag, derive()).first->second;
}

TTreeNode* TKorvelForm::DeriveTypeDefinition(TTreeNode* definition) const {
    TTreeNode* root = FindChildByTag(StructureTree, nullptr, kTagDescriptionRoot);
    TTreeNode* types = FindChildByTag(StructureTree, root, kTagTypeDefinitions);
    // A chain that comes back to a definition it passed never ends: it governs nothing.
    std::vector<TTreeNode*> visited;
    while (definition) {
        for (TTreeNode* seen : visited) {
            if (seen == definition) {
                return nullptr;
            }
        }
        visited.push_back(definition);
        const TValueBytes* type =
            NodeBytes(FindChildByTag(StructureTree, definition, kTagDataType));
        if (!type || type->size() != 4) {
            return nullptr;
        }
        uint32_t t = ReadLittleEndian(*type, 4);
        if (t <= 254) {
            return definition;
        }
        definition = FindDefinition(StructureTree, types, t, kTagElementDefinition);
    }
    return nullptr;
}

namespace {

// The element's DF800A value as u16 little-endian (a 1-byte value is its low byte); false when
// it has none.
bool ReadAccessFlags(const TKorvelForm& form, TTreeNode* element, uint16_t& flags) {
    const TValueBytes* value =
        NodeBytes(form.FindChildByTag(form.StructureTree, element, kTagAccessFlags));
    if (!value) {
        return false;
    }
    flags = static_cast<uint16_t>(ReadLittleEndian(*value, 2));
    return true;
}

}  // namespace

uint16_t TKorvelForm::GetElementFlags(TTreeNode* element) const {
    uint16_t flags = 0;
    if (!element || !ReadAccessFlags(*this, element, flags)) {
        return 0;
    }
    return flags;
}

// Combines the low bytes of all data element ancestors with OR, leaving out the element's own
// flags. Ancestors with 0x0101 and 0x0004 give 0x05; the high byte is not inherited.
uint16_t TKorvelForm::GetInheritedFlags(TTreeNode* element) const {
    uint16_t result = 0;
    for (TTreeNode* node = element ? element->Parent() : nullptr; node; node = node->Parent()) {
        uint16_t flags = 0;
        if (NodeTag(node) == kTagDataElement && ReadAccessFlags(*this, node, flags)) {
            result |= flags & 0xFF;
        }
    }
    return result;
}

uint16_t TKorvelForm::GetChildFlags(TTreeNode* element) const {
    return element ? ElementInfo(element).childFlags : 0;
}

const std::vector<uint32_t>& TKorvelForm::CaptionParts(TTreeNode* element) const {
    return ElementInfo(element).captionIds;
}

const TKorvelForm::TElementInfo& TKorvelForm::ElementInfo(TTreeNode* element) const {
    const TTreeNode* root = element;
    while (root->Parent()) {
        root = root->Parent();
    }
    if (!StructureTree || root != StructureTree->Root()) {
        uncachedInfo_ = DeriveElementInfo(element);
        return uncachedInfo_;
    }
    ForgetChangedDescription();
    if (const auto found = elementInfo_.find(element); found != elementInfo_.end()) {
        return found->second;
    }
    TElementInfo info = DeriveElementInfo(element);
    return elementInfo_.emplace(element, std::move(info)).first->second;
}

void TKorvelForm::ForgetChangedDescription() const {
    if (descriptionWatch_.Moved(*StructureTree)) {
        elementInfo_.clear();
        tagDefinitions_.clear();
    }
}

TKorvelForm::TElementInfo TKorvelForm::DeriveElementInfo(TTreeNode* element) const {
    TElementInfo info;
    uint16_t acc = 0x00FF;
    bool found = false;
    for (size_t i = 0; i < element->ChildCount(); ++i) {
        TTreeNode* child = element->Child(i);
        if (NodeTag(child) != kTagDataElement) {
            continue;
        }
        if ((child->Data()->flags & kFlagCaption) != 0) {
            if (const TValueBytes* id =
                    NodeBytes(FindChildByTag(StructureTree, child, kTagIdentifier))) {
                info.captionIds.push_back(ReadLittleEndian(*id, 4));
            }
        }
        uint16_t flags = 0;
        if (!ReadAccessFlags(*this, child, flags)) {
            continue;
        }
        info.anyChildFlags |= flags;
        found = true;
        acc = static_cast<uint16_t>((acc & flags) | GetChildFlags(child));
    }
    info.childFlags = found ? static_cast<uint16_t>(acc & 0xFF) : 0;
    return info;
}

// Joins the element's own flags with those of its children and ancestors. Only the element itself
// supplies the high byte: own 0x0100, children 0x02 and inherited 0x04 make 0x0106. A node without
// a linked element has no flags.
uint16_t TKorvelForm::ComputeNodeFlags(TTreeNode* node) const {
    if (!node || !node->Data()) {
        return 0;
    }
    TTreeNode* element = node->Data()->element;
    if (!element) {
        return 0;
    }
    return static_cast<uint16_t>(GetElementFlags(element) | (GetChildFlags(element) & 0xFF) |
                                 (GetInheritedFlags(element) & 0xFF));
}

bool TKorvelForm::HasChildFlag(TTreeNode* element, uint16_t mask) const {
    return element && (ElementInfo(element).anyChildFlags & mask) != 0;
}

std::string TKorvelForm::vstStrucTreeGetText(TTreeNode* node, int column) const {
    if (!node || !node->Data()) {
        return {};
    }
    if (column == 0) {
        return "(" + UpperHex(node->Data()->tag) + ")  " + node->Data()->caption;
    }
    return column == 1 ? node->Data()->valueText.str() : std::string();
}
