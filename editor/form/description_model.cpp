// The description in the structure tree: loading it for a document mode, and the form's names of
// the description's lookups.
#include "core/regular_file.h"
#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/files/file_system.h"
#include "editor/form/korvel_form.h"
#include "editor/model/meta_description.h"
#include "editor/model/node_value.h"
#include "editor/model/silent_abort.h"
#include "editor/model/ui_services.h"

namespace {

// The executable's path with the extension of its last component replaced by ".tli".
std::string DefaultDescriptionPath() {
    std::string exe = ExecutablePath();
    if (exe.empty()) {
        return "korvel.tli";
    }
    size_t slash = exe.rfind('/');
    size_t dot = exe.rfind('.');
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

void TKorvelForm::InitRootData() {
    RootData = TvstNodeData{};
    TTreeNode* root = FindChildByTag(StructureTree, nullptr, kTagDescriptionRoot);
    RootData.element = root ? FindChildByTag(StructureTree, root, kTagDataStructure) : nullptr;
}

// The lookups are the description object's; the form keeps their names for its callers.
TTreeNode* TKorvelForm::FindChildByTag(const TNodeTree* tree, TTreeNode* parent,
                                       uint32_t tag) const {
    return TDescription::FindChildByTag(tree, parent, tag);
}

TTreeNode* TKorvelForm::FindDefinition(const TNodeTree*, TTreeNode* parent, uint32_t id,
                                       uint32_t tag) const {
    return TDescription::FindDefinition(parent, id, tag);
}

uint16_t TKorvelForm::GetElementFlags(TTreeNode* element) const {
    return Description.GetElementFlags(element);
}

uint16_t TKorvelForm::GetInheritedFlags(TTreeNode* element) const {
    return Description.GetInheritedFlags(element);
}

uint16_t TKorvelForm::GetChildFlags(TTreeNode* element) const {
    return Description.GetChildFlags(element);
}

const std::vector<uint32_t>& TKorvelForm::CaptionParts(TTreeNode* element) const {
    return Description.CaptionParts(element);
}

uint16_t TKorvelForm::ComputeNodeFlags(TTreeNode* node) const {
    return Description.ComputeNodeFlags(node);
}

bool TKorvelForm::HasChildFlag(TTreeNode* element, uint16_t mask) const {
    return Description.HasChildFlag(element, mask);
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
