#include "editor/form/korvel_form.h"

#include "editor/form/add_item_form.h"

TKorvelForm::TKorvelForm() {
    // The value editor's hooks for description fields.
    EditForm.OnGetNamedValues = [this](TValueRules& editor, TValueRecord* item,
                                       std::vector<TValueLine>& list, TValueRecord* parent) {
        FillTypeList(editor, item, list, parent);
    };
    EditForm.OnAdjustSettings = [this](TValueRules& editor, TValueRecord* item,
                                       ValueSettings& settings, TValueRecord* parent) {
        SetIdentifierLimits(editor, item, settings, parent);
    };
    // Only the data tree sorts, and only in parameter editing (the rule itself decides that).
    vstTagTree.SetSortRule([this](const TTreeNode* a, const TTreeNode* b, int column) {
        return vstTagTreeCompareNodes(a, b, column);
    });
}

TKorvelForm::~TKorvelForm() {
    // The data tree's element links point into the structure tree: drop them first.
    vstTagTree.Clear();
    RootData.element = nullptr;
}

void TKorvelForm::ShowProgress(const std::string& text) {
    progressShown_ = true;
    progressPercent_ = -1;
    if (View != nullptr) {
        View->ShowProgress(text);
    }
}

void TKorvelForm::SetProgress(int percent) {
    if (View != nullptr) {
        View->SetProgress(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    }
}

void TKorvelForm::HideProgress() {
    progressShown_ = false;
    if (View != nullptr) {
        View->HideProgress();
    }
}

void TKorvelForm::ProcessPaintMessages() {
    if (View != nullptr) {
        View->ProcessPaintMessages();
    }
}

void TKorvelForm::SetCaption(const std::string& caption) {
    if (View != nullptr) {
        View->SetCaption(caption);
    }
}

void TKorvelForm::ShowStatus(const std::string& text) {
    if (View != nullptr) {
        View->ShowStatus(text);
    }
}

void TKorvelForm::UpdateCaption() {
    SetCaption(ApplicationTitle + " - [" +
               (odFile.fileName.empty() ? kNoFileName : odFile.fileName) + "]");
}

void TKorvelForm::ForgetFileName() {
    odFile.fileName.clear();
    sdFile.fileName.clear();
    UpdateCaption();
}

void TKorvelForm::CloseWindow() {
    if (View != nullptr) {
        View->CloseWindow();
    }
}

void TKorvelForm::SetWaitCursor(bool on) {
    if (View != nullptr) {
        View->SetWaitCursor(on);
    }
}

bool TKorvelForm::EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) {
    return View != nullptr && View->EditItem(item, parent, canChange);
}

void TKorvelForm::ShowWizard(TWizardWalk& walk) {
    if (View != nullptr) {
        View->ShowWizard(walk);
    }
}

void TKorvelForm::SetClipboardData(const std::string& format, std::span<const uint8_t> bytes) {
    if (View != nullptr) {
        View->SetClipboardData(format, bytes);
    }
}

bool TKorvelForm::GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes) {
    return View != nullptr && View->GetClipboardData(format, bytes);
}

bool TKorvelForm::ChooseElement(TAddItemForm& chooser) {
    return View != nullptr && View->ChooseElement(chooser);
}

bool TKorvelForm::HasClipboardFormat(const std::string& format) {
    return View != nullptr && View->HasClipboardFormat(format);
}
