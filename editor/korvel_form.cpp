#include "editor/korvel_form.h"

TKorvelForm::TKorvelForm() {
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
