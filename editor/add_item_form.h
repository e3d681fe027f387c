// The element chooser without its window: which elements of the description may be added under a
// data-tree node, and the creation of the chosen item (with its required children, each value
// asked for in the value editor). The window shows the list through the main view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/node_tree.h"

class TKorvelForm;

// One line of the list: the element's caption and its node in the structure tree.
struct TAddItemEntry {
    std::string caption;
    TTreeNode* element = nullptr;
};

class TAddItemForm {
  public:
    // May add entries and change whether the list is shown (the main window's OfferGenericItem).
    using THook = std::function<void(TAddItemForm& chooser, TTreeNode* parent, bool& show,
                                     std::vector<TAddItemEntry>& entries)>;

    explicit TAddItemForm(TKorvelForm& form) : form_(form) {}

    // Lists the elements that may be added under the parent (the data tree's root for the top
    // level) and creates the chosen one; with a required mask, every listed one without asking.
    // The node created (the last one of a required pass), null when none.
    TTreeNode* AddChildItem(TTreeNode* parent, uint16_t requiredMask);
    // Creates one item of an element under the parent; nothing of it stays when this fails or
    // is cancelled.
    TTreeNode* CreateChildItem(TTreeNode* element, TTreeNode* parent);

    // ---- The form's own behaviour (the window calls these) ----
    void FormShow() { SelectedIndex = -1; }
    // Closing with OK and the list's selection; throws "Не выбран элемент" when none is
    // selected (the form stays open).
    void FormCloseQuery(bool ok, int listIndex);

    static constexpr const char* kFormCaption = "Добавление элемента данных";
    std::string Caption = kFormCaption;
    THook Hook;
    std::vector<TAddItemEntry> Entries;  // the list box cbType
    int SelectedIndex = -1;

  private:
    TKorvelForm& form_;
};
