// The element chooser without its window: which elements of the description may be added under a
// data-tree node, and the creation of the chosen item (with its required children, each value
// asked for in the value editor). The window shows the list through the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/model/node_tree.h"

class TAddItemForm;
class TDescription;
class TValueRules;

// One line of the list: the element's caption and its node in the structure tree.
struct TAddItemEntry {
    std::string caption;
    TTreeNode* element = nullptr;
};

// What the chooser needs of the editor around it: the document it adds to, the window that asks
// the user, and the document's rules for a new item.
class IAddItemHost {
  public:
    // The data tree, and the record that stands for its invisible root.
    virtual TNodeTree& DocumentTree() = 0;
    virtual TvstNodeData& DocumentRoot() = 0;
    // Expert mode: DISABLE EDIT elements are offered and deleted items count as present.
    virtual bool InExpertMode() const = 0;
    // The list shown, modal; true when closed with OK.
    virtual bool ChooseElement(TAddItemForm& chooser) = 0;
    // A new primitive item's value asked for; true when confirmed.
    virtual bool EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) = 0;
    // The rules that give a new item its name and display text.
    virtual TValueRules& ItemValueRules() = 0;
    virtual void UpdateNodeCaption(TTreeNode* node, bool hideEmpty, bool checkHiding) = 0;

  protected:
    ~IAddItemHost() = default;
};

class TAddItemForm {
  public:
    // May add entries and change whether the list is shown (the main window's OfferGenericItem).
    using THook = std::function<void(TAddItemForm& chooser, TTreeNode* parent, bool& show,
                                     std::vector<TAddItemEntry>& entries)>;

    TAddItemForm(const TDescription& description, IAddItemHost& host)
        : description_(description), host_(host) {}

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
    const TDescription& description_;
    IAddItemHost& host_;
};
