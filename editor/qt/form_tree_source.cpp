#include "editor/qt/form_tree_source.h"

#include "editor/form/korvel_form.h"

std::string TFormTreeSource::Text(TTreeNode* node, int column) const {
    return dataTree_ ? form_.vstTagTreeGetText(node, column)
                     : form_.vstStrucTreeGetText(node, column);
}

bool TFormTreeSource::ExpertMode() const {
    return form_.ExpertMode != 0;
}

bool TFormTreeSource::Busy() const {
    return form_.Busy != 0;
}

bool TFormTreeSource::DragAllowed(TTreeNode* node) const {
    return form_.vstTagTreeDragAllowed(node);
}

bool TFormTreeSource::DescriptionEditing() const {
    return form_.DocumentMode == TDocumentMode::Description;
}
