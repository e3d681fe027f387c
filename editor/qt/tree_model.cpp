#include "editor/qt/tree_model.h"

#include <QBrush>
#include <QColor>

#include "core/tlv_defs.h"
#include "editor/korvel_form.h"

TTreeModel::TTreeModel(TKorvelForm& form, TNodeTree& tree, bool dataTree, QObject* parent)
    : QAbstractItemModel(parent), form_(form), tree_(tree), dataTree_(dataTree) {
    tree_.SetObserver(this);
}

TTreeModel::~TTreeModel() {
    tree_.SetObserver(nullptr);
}

void TTreeModel::TreeReset() {
    Reload();
}

void TTreeModel::Reload() {
    beginResetModel();
    children_.clear();
    rows_.clear();
    endResetModel();
    emit Reloaded();
}

TTreeNode* TTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

TTreeNode* TTreeModel::ParentNode(const QModelIndex& parent) const {
    return parent.isValid() ? NodeAt(parent) : tree_.Root();
}

const std::vector<TTreeNode*>& TTreeModel::VisibleChildren(TTreeNode* parent) const {
    auto found = children_.find(parent);
    if (found != children_.end()) {
        return found->second;
    }
    std::vector<TTreeNode*>& list = children_[parent];
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        TTreeNode* child = parent->Child(i);
        if (child->Visible()) {
            rows_[child] = static_cast<int>(list.size());
            list.push_back(child);
        }
    }
    return list;
}

TTreeNode* TTreeModel::VisibleChild(TTreeNode* parent, int row) const {
    const std::vector<TTreeNode*>& list = VisibleChildren(parent);
    return row >= 0 && static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)]
                                                              : nullptr;
}

int TTreeModel::VisibleRow(TTreeNode* node) const {
    if (node->Parent() == nullptr) {
        return 0;
    }
    VisibleChildren(node->Parent());
    const auto found = rows_.find(node);
    return found == rows_.end() ? 0 : found->second;
}

QModelIndex TTreeModel::IndexOf(TTreeNode* node, int column) const {
    if (node == nullptr || node == tree_.Root() || !node->Visible()) {
        return {};
    }
    return createIndex(VisibleRow(node), column, node);
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column > 1) {
        return {};
    }
    TTreeNode* child = VisibleChild(ParentNode(parent), row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TTreeModel::parent(const QModelIndex& index) const {
    TTreeNode* node = NodeAt(index);
    if (node == nullptr || node->Parent() == nullptr || node->Parent() == tree_.Root()) {
        return {};
    }
    return IndexOf(node->Parent());
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(VisibleChildren(ParentNode(parent)).size());
}

int TTreeModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    TTreeNode* node = NodeAt(index);
    if (node == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            // Painting must never throw into the event loop: a text that cannot be made shows
            // as empty.
            try {
                const std::string text = dataTree_
                                             ? form_.vstTagTreeGetText(node, index.column())
                                             : form_.vstStrucTreeGetText(node, index.column());
                return QString::fromStdString(text);
            } catch (const std::exception&) {
                return QString();
            }
        case Qt::ForegroundRole:
            // Deleted and empty items stay focusable for the commands; they only look disabled.
            if (node->Disabled()) {
                return QBrush(QColor(160, 160, 160));
            }
            if (dataTree_ && !form_.ExpertMode && node->Data() != nullptr &&
                (node->Data()->flags & kFlagDisableEdit) != 0) {
                return QBrush(QColor(128, 128, 128));
            }
            return {};
        case Qt::CheckStateRole:
            if (index.column() == 0 && node->CheckType() == TCheckType::TriState) {
                switch (node->CheckState()) {
                    case TCheckState::Checked:
                        return Qt::Checked;
                    case TCheckState::Mixed:
                        return Qt::PartiallyChecked;
                    case TCheckState::Unchecked:
                        return Qt::Unchecked;
                }
            }
            return {};
        default:
            return {};
    }
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTreeNode* node = NodeAt(index);
    // While a device command runs the tree takes no ticks: the set in transfer stays as shown.
    if (node == nullptr || role != Qt::CheckStateRole ||
        node->CheckType() != TCheckType::TriState || form_.Busy) {
        return false;
    }
    tree_.SetCheckState(
        node, value.toInt() == Qt::Unchecked ? TCheckState::Unchecked : TCheckState::Checked);
    // The tick passes to children and ancestors: show them all again.
    Reload();
    return true;
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
    TTreeNode* node = NodeAt(index);
    if (node == nullptr) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (node->CheckType() == TCheckType::TriState && index.column() == 0 && !form_.Busy) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? QStringLiteral("Параметр") : QStringLiteral("Значение");
}
