/*
 * Presents a node tree to Qt views as a two-column model in which only visible nodes have rows.
 * For each parent the view has read, children_ holds the visible children and rows_ holds each
 * child's row; both are filled on demand and describe what the view has been told, which can lag
 * behind the tree. The tree reports changes through observer calls, and these bring the lists up
 * to date inside Qt's begin and end calls. While a reset is open, such notices only drop the
 * lists, and the view reads everything again afterwards.
 */
#include "editor/qt/tree_model.h"

#include <QBrush>
#include <QColor>
#include <QMimeData>

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "editor/korvel_form.h"

TTreeModel::TTreeModel(TKorvelForm& form, TNodeTree& tree, bool dataTree, QObject* parent)
    : QAbstractItemModel(parent), form_(form), tree_(tree), dataTree_(dataTree) {
    // The tree keeps a pointer to this model until the destructor clears it, so the tree has to
    // outlive the model.
    tree_.SetObserver(this);
}

TTreeModel::~TTreeModel() {
    tree_.SetObserver(nullptr);
}

// Joins a reset that is already open or starts one, and ends it at once, even inside a batch.
// TreeBatchEnd then finds nothing left to end.
void TTreeModel::Reload() {
    if (!resetting_) {
        beginResetModel();
    }
    resetting_ = true;
    EndReset();
}

// The two maps go together, since a row number means nothing without its list. Their keys are
// plain node pointers, which must not be kept once the nodes may be gone.
void TTreeModel::DropLists() {
    children_.clear();
    rows_.clear();
}

// The lists are dropped and the flag cleared before endResetModel, because views start to read the
// model from within that call. Reloaded comes last, when indexes can be used again.
void TTreeModel::EndReset() {
    DropLists();
    resetting_ = false;
    ++resets_;
    endResetModel();
    emit Reloaded();
}

void TTreeModel::TextsChanged() {
    // Parents and counts are copied first: a slot connected to dataChanged may call back into the
    // model and add lists to children_ while it is being walked.
    std::vector<std::pair<TTreeNode*, int>> lists;
    for (const auto& [parent, list] : children_) {
        // An empty list has no last row to name; count - 1 would be -1.
        if (!list.empty()) {
            lists.emplace_back(parent, static_cast<int>(list.size()));
        }
    }
    for (const auto& [parent, count] : lists) {
        const QModelIndex at = ListedIndex(parent);
        emit dataChanged(index(0, 0, at), index(count - 1, 1, at));
    }
}

// ---- The tree's notices ----

void TTreeModel::TreeBatchBegin() {
    batch_ = true;
}

void TTreeModel::TreeBatchEnd() {
    batch_ = false;
    if (resetting_) {
        EndReset();
    }
}

void TTreeModel::TreeAboutToBeReset() {
    // Several resets may be announced within one batch, but Qt must see a single beginResetModel
    // for the one endResetModel that follows.
    if (!resetting_) {
        beginResetModel();
        resetting_ = true;
    }
    DropLists();
}

void TTreeModel::TreeReset() {
    DropLists();
    // A batch may replace the tree and then fill it: the view reads it once, at the end.
    if (resetting_ && !batch_) {
        EndReset();
    }
}

// More than a query: during a reset it also drops the lists. Each notice about single nodes calls
// it first and returns when it is true.
bool TTreeModel::Resetting() {
    // Lists read during a reset may name nodes that go before it ends.
    if (resetting_) {
        DropLists();
    }
    return resetting_;
}

void TTreeModel::NodeInserted(TTreeNode* node) {
    if (Resetting()) {
        return;
    }
    InsertRow(node);
}

// Told while the nodes are still in the tree; first and last are child positions, both included.
void TTreeModel::NodesAboutToBeRemoved(TTreeNode* parent, size_t first, size_t last) {
    if (Resetting()) {
        return;
    }
    if (!Listed(parent)) {
        // For an unlisted parent the view may still have heard from hasChildren that there are
        // children. If a visible child remains outside the range, that answer stays right.
        // Otherwise the rows are listed now, so that their removal can be told.
        if (!Announced(parent) || HasVisibleChild(parent, first, last)) {
            return;  // the view never saw these rows, and nothing below them is listed
        }
        VisibleChildren(parent);  // the rows as they are, before they go
    }
    // Child positions are turned into rows, skipping hidden nodes. With children A, B (hidden), C
    // and D, removing positions 1 to 2 finds only C, at row 1, so low and high are both 1.
    int low = -1;
    int high = -1;
    for (size_t i = first; i <= last && i < parent->ChildCount(); ++i) {
        const int row = ListedRow(parent->Child(i));
        if (row >= 0) {
            low = low < 0 ? row : low;
            high = row;
        }
    }
    if (low >= 0) {
        RemoveRows(parent, low, high);
    }
}

// Told after the move, so the node already has its new parent while the lists still show the old
// place. Depending on which of the two places the view knows, this becomes an insertion, a
// removal, a move or nothing.
void TTreeModel::NodeMoved(TTreeNode* node, TTreeNode* oldParent, size_t) {
    if (Resetting()) {
        return;
    }
    TTreeNode* newParent = node->Parent();
    // The node may have been the only visible child of a parent that was announced but never
    // listed. It is listed there again so that its leaving can be told.
    if (oldParent != newParent && node->Visible()) {
        ListAsBefore(oldParent, node);
    }
    const int oldRow = Listed(oldParent) ? ListedRow(node) : -1;
    const bool shownAfter = node->Visible() && Listed(newParent);
    if (oldRow < 0) {
        if (shownAfter) {
            InsertRow(node);
        }
        return;
    }
    if (!shownAfter) {
        RemoveRows(oldParent, oldRow, oldRow);
        return;
    }
    // Rows counted as the view knows them: before the move.
    const int destination = InsertionRow(node);
    // Qt refuses a move that changes nothing, such as a destination equal to the old row or the
    // one after it under the same parent. In that case endMoveRows must not be called.
    if (!beginMoveRows(ListedIndex(oldParent), oldRow, oldRow, ListedIndex(newParent),
                       destination)) {
        return;  // the row stays where it is
    }
    std::vector<TTreeNode*>& from = children_[oldParent];
    from.erase(from.begin() + oldRow);
    Renumber(from, static_cast<size_t>(oldRow));
    std::vector<TTreeNode*>& to = children_[newParent];
    // The destination was counted with the node still in its old place. Moving A to the end of A,
    // B, C gives destination 3; once A is erased the list has two entries, so A goes in at
    // position 2.
    const int position =
        newParent == oldParent && destination > oldRow ? destination - 1 : destination;
    to.insert(to.begin() + position, node);
    Renumber(to, static_cast<size_t>(position));
    endMoveRows();
}

void TTreeModel::ChildrenReordered(TTreeNode* parent) {
    if (Resetting()) {
        return;
    }
    if (!Listed(parent)) {
        return;
    }
    std::vector<TTreeNode*> order;
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        if (parent->Child(i)->Visible()) {
            order.push_back(parent->Child(i));
        }
    }
    std::vector<TTreeNode*>& list = children_[parent];
    // Equal lists mean that only hidden nodes changed places, which the view cannot see.
    if (order == list) {
        return;
    }
    const QList<QPersistentModelIndex> parents{QPersistentModelIndex(ListedIndex(parent))};
    // Sent before the list changes, so that views can save their positions by the old rows.
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    list = std::move(order);
    Renumber(list, 0);
    // Persistent indexes of this parent's children carry the old row and must be replaced. Deeper
    // ones keep their row within their own parent and stay valid.
    for (const QModelIndex& old : persistentIndexList()) {
        TTreeNode* node = NodeAt(old);
        if (node != nullptr && node->Parent() == parent) {
            changePersistentIndex(old, createIndex(ListedRow(node), old.column(), node));
        }
    }
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void TTreeModel::NodeChanged(TTreeNode* node) {
    if (Resetting()) {
        return;
    }
    TTreeNode* parent = node->Parent();
    // A node that has just been hidden may have been the reason its unlisted parent was announced
    // as having children; listing it lets the removal below be told.
    if (!node->Visible()) {
        ListAsBefore(parent, node);
    }
    if (!Listed(parent)) {
        return;
    }
    const int row = ListedRow(node);
    // Visibility is compared with the listed row: newly shown inserts, newly hidden removes, and a
    // node that stays listed only has its two columns repainted.
    if (node->Visible() && row < 0) {
        InsertRow(node);
    } else if (!node->Visible() && row >= 0) {
        RemoveRows(parent, row, row);
    } else if (row >= 0) {
        emit dataChanged(createIndex(row, 0, node), createIndex(row, 1, node));
    }
}

// ---- The rows the view knows ----

int TTreeModel::ListedRow(TTreeNode* node) const {
    const auto found = rows_.find(node);
    return found == rows_.end() ? -1 : found->second.row;
}

QModelIndex TTreeModel::ListedIndex(TTreeNode* parent) const {
    // The root has no index of its own. Any other parent passed here must have a listed row.
    return parent == tree_.Root() ? QModelIndex() : createIndex(ListedRow(parent), 0, parent);
}

// The row is that of the nearest later sibling that is listed, or the end of the list. With A at
// row 0, then the node, a hidden sibling and C at row 1, the result is 1. The parent must be
// listed, or at() throws.
int TTreeModel::InsertionRow(TTreeNode* node) const {
    for (TTreeNode* sibling = node->NextSibling(); sibling; sibling = sibling->NextSibling()) {
        if (const int row = ListedRow(sibling); row >= 0) {
            return row;
        }
    }
    return static_cast<int>(children_.at(node->Parent()).size());
}

void TTreeModel::InsertRow(TTreeNode* node) {
    TTreeNode* parent = node->Parent();
    // The node may already have a row if the list was read after the tree took it in but before
    // this notice; a second insertion would show it twice.
    if (!node->Visible() || !Listed(parent) || ListedRow(node) >= 0) {
        return;
    }
    const int row = InsertionRow(node);
    beginInsertRows(ListedIndex(parent), row, row);
    std::vector<TTreeNode*>& list = children_[parent];
    list.insert(list.begin() + row, node);
    Renumber(list, static_cast<size_t>(row));
    endInsertRows();
}

// Both rows are included. Removing rows 1 to 2 of five leaves three, and the former rows 3 and 4
// become 1 and 2.
void TTreeModel::RemoveRows(TTreeNode* parent, int first, int last) {
    beginRemoveRows(ListedIndex(parent), first, last);
    std::vector<TTreeNode*>& list = children_[parent];
    for (int row = first; row <= last; ++row) {
        // Lists below a removed row go too, as their node pointers may not outlive the removal.
        ForgetLists(list[static_cast<size_t>(row)]);
        rows_.erase(list[static_cast<size_t>(row)]);
    }
    list.erase(list.begin() + first, list.begin() + last + 1);
    Renumber(list, static_cast<size_t>(first));
    endRemoveRows();
}

// Rebuilds the one-row list the view would have read before its last visible child left or was
// hidden. It does nothing if the parent is listed, was never announced, or still has a visible
// child.
void TTreeModel::ListAsBefore(TTreeNode* parent, TTreeNode* left) {
    if (Listed(parent) || !Announced(parent) || HasVisibleChild(parent)) {
        return;
    }
    children_[parent] = {left};
    rows_[left] = TRow{};
}

bool TTreeModel::Announced(TTreeNode* node) const {
    const auto found = rows_.find(node);
    return found != rows_.end() && found->second.announced;
}

// Children from skipFrom to skipTo, both included, are left out of the search.
bool TTreeModel::HasVisibleChild(const TTreeNode* parent, size_t skipFrom, size_t skipTo) const {
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        if ((i < skipFrom || i > skipTo) && parent->Child(i)->Visible()) {
            return true;
        }
    }
    return false;
}

void TTreeModel::ForgetLists(TTreeNode* node) {
    const auto found = children_.find(node);
    if (found == children_.end()) {
        return;
    }
    // The list is moved out before its entry is erased, because the loop still needs it while the
    // recursion erases further entries.
    const std::vector<TTreeNode*> list = std::move(found->second);
    children_.erase(found);
    for (TTreeNode* child : list) {
        rows_.erase(child);
        ForgetLists(child);
    }
}

// Rows before from have not shifted and keep their numbers.
void TTreeModel::Renumber(std::vector<TTreeNode*>& list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) {
        rows_[list[i]].row = static_cast<int>(i);
    }
}

// ---- The model's answers ----

TTreeNode* TTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

TTreeNode* TTreeModel::ParentNode(const QModelIndex& parent) const {
    return parent.isValid() ? NodeAt(parent) : tree_.Root();
}

// Reads the list on first use and keeps it, even from const calls. An empty result is kept as well
// and counts as listed. Hidden children take no number: with A, B (hidden) and C, C gets row 1.
const std::vector<TTreeNode*>& TTreeModel::VisibleChildren(TTreeNode* parent) const {
    auto found = children_.find(parent);
    if (found != children_.end()) {
        return found->second;
    }
    std::vector<TTreeNode*>& list = children_[parent];
    rows_.reserve(rows_.size() + parent->ChildCount());
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        TTreeNode* child = parent->Child(i);
        if (child->Visible()) {
            rows_[child] = TRow{static_cast<int>(list.size())};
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

QModelIndex TTreeModel::IndexOf(TTreeNode* node, int column) const {
    if (node == nullptr || node == tree_.Root() || node->Parent() == nullptr) {
        return {};
    }
    // A listed row is what the view knows, also while a notice about it is being told.
    if (const int row = ListedRow(node); row >= 0) {
        return createIndex(row, column, node);
    }
    if (!node->Visible()) {
        return {};
    }
    // Lists are read only along a shown path, so every list belongs to a row the view knows.
    TTreeNode* parent = node->Parent();
    // The parent's own index is sought first, up to the root; one hidden ancestor makes the result
    // invalid and no list is read.
    if (parent != tree_.Root() && !IndexOf(parent).isValid()) {
        return {};
    }
    VisibleChildren(parent);
    const int row = ListedRow(node);
    return row < 0 ? QModelIndex() : createIndex(row, column, node);
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column > 1) {
        return {};
    }
    TTreeNode* child = VisibleChild(ParentNode(parent), row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TTreeModel::parent(const QModelIndex& index) const {
    // Top-level rows answer with an invalid index, which is how Qt names the root.
    TTreeNode* node = NodeAt(index);
    if (node == nullptr || node->Parent() == nullptr || node->Parent() == tree_.Root()) {
        return {};
    }
    return IndexOf(node->Parent());
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as is usual for Qt tree models.
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(VisibleChildren(ParentNode(parent)).size());
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return false;
    }
    TTreeNode* node = ParentNode(parent);
    if (const auto found = children_.find(node); found != children_.end()) {
        return !found->second.empty();
    }
    // Reading the list of every row laid out would read the whole tree below them. The rows
    // without children are listed (empty), so that the first child to come is told.
    if (node != tree_.Root() && HasVisibleChild(node)) {
        // The flag records that the view was told of children without their list being read.
        // NodesAboutToBeRemoved and ListAsBefore rely on it later. A node without a row of its own
        // cannot carry the flag, so its list is read instead.
        if (const auto row = rows_.find(node); row != rows_.end()) {
            row->second.announced = true;
            return true;
        }
    }
    return !VisibleChildren(node).empty();
}

int TTreeModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    if (DataProbe) {
        DataProbe(index, role);
    }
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
            // No value at all, unlike Unchecked, means that the view draws no check box.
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
    // The tick passes to children and ancestors; the tree tells each change.
    tree_.SetCheckState(
        node, value.toInt() == Qt::Unchecked ? TCheckState::Unchecked : TCheckState::Checked);
    return true;
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
    TTreeNode* node = NodeAt(index);
    if (node == nullptr) {
        // An invalid index gets no flags, so the empty area below the rows does not accept a drop.
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (node->CheckType() == TCheckType::TriState && index.column() == 0 && !form_.Busy) {
        flags |= Qt::ItemIsUserCheckable;
    }
    if (dataTree_ && form_.vstTagTreeDragAllowed(node)) {
        flags |= Qt::ItemIsDragEnabled;
    }
    // Only a constructed item takes nodes dropped on it.
    if (dataTree_ && form_.DocumentMode == TDocumentMode::Description && node->Data() != nullptr &&
        TlvIsConstructed(node->Data()->tag)) {
        flags |= Qt::ItemIsDropEnabled;
    }
    return flags;
}

namespace {
const char kNodeFormat[] = "application/x-korvel-tree-node";
}

QStringList TTreeModel::mimeTypes() const {
    return {kNodeFormat};
}

// The indexes are not used. The caller takes over the returned object.
QMimeData* TTreeModel::mimeData(const QModelIndexList&) const {
    auto* data = new QMimeData;
    // The node itself is the form's drag source; the data only marks the drag as ours.
    data->setData(kNodeFormat, QByteArray("1"));
    return data;
}

Qt::DropActions TTreeModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions TTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? QStringLiteral("Параметр") : QStringLiteral("Значение");
}
