// The main window's logic as the source of one of its tree views: the data tree's or the
// structure tree's texts, and the states of the form that decide how rows look and what they take.
#pragma once

#include "editor/qt/tree_model.h"

class TKorvelForm;

class TFormTreeSource final : public ITreeSource {
  public:
    // dataTree: the document's tree rather than the description's.
    TFormTreeSource(const TKorvelForm& form, bool dataTree) : form_(form), dataTree_(dataTree) {}

    std::string Text(TTreeNode* node, int column) const override;
    bool ExpertMode() const override;
    bool Busy() const override;
    bool DragAllowed(TTreeNode* node) const override;
    bool DescriptionEditing() const override;

  private:
    const TKorvelForm& form_;
    bool dataTree_;
};
