// Shows one of the editor's trees in a Qt view: columns "Параметр" and "Значение", hidden nodes
// left out, disabled nodes greyed by the view, DISABLE EDIT items of the data tree in grey
// outside expert mode, check boxes where a node has them. The tree's notices become row
// insertions, removals, moves and data changes; only a replaced tree resets the model.
#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/model/node_tree.h"

// What the model asks of the editor about the rows of its tree.
class ITreeSource {
  public:
    virtual ~ITreeSource() = default;
    // The row's text in a column; may throw (the row then shows none).
    virtual std::string Text(TTreeNode* node, int column) const = 0;
    virtual bool ExpertMode() const = 0;
    // A device command runs.
    virtual bool Busy() const = 0;
    virtual bool DragAllowed(TTreeNode* node) const = 0;
    virtual bool DescriptionEditing() const = 0;
};

class TTreeModel : public QAbstractItemModel, private TNodeTree::IObserver {
    Q_OBJECT
  public:
    // dataTree: the document's tree (texts, grey painting) rather than the description's.
    TTreeModel(std::unique_ptr<const ITreeSource> source, TNodeTree& tree, bool dataTree,
               QObject* parent = nullptr);
    ~TTreeModel() override;

    TTreeNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(TTreeNode* node, int column = 0) const;
    // Re-reads the whole tree (after changes the tree does not announce).
    void Reload();
    // How many resets have ended so far.
    uint64_t Resets() const { return resets_; }
    // Every shown row's texts and colours may have changed (the tag display, the expert mode).
    void TextsChanged();
    // Told every question about a row's data, when set: a benchmark counts the rows a view asks
    // for.
    std::function<void(const QModelIndex& index, int role)> DataProbe;

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent) const override;
    // Without reading the list: a view asks this of every row it lays out.
    bool hasChildren(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Drag and drop of the data tree's nodes inside the tree, move only; the dragged node is
    // the form's drag source, so the data only marks a drag as ours.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

  signals:
    // After a reset: the view shows the tree's own expansion and focus again.
    void Reloaded();

  private:
    void TreeBatchBegin() override;
    void TreeBatchEnd() override;
    void TreeAboutToBeReset() override;
    void TreeReset() override;
    void NodeInserted(TTreeNode* node) override;
    void NodesAboutToBeRemoved(TTreeNode* parent, size_t first, size_t last) override;
    void NodeMoved(TTreeNode* node, TTreeNode* oldParent, size_t oldIndex) override;
    void ChildrenReordered(TTreeNode* parent) override;
    void NodeChanged(TTreeNode* node) override;

    // A list the view has been given, and its row of a node (-1 when not listed).
    bool Listed(TTreeNode* parent) const { return children_.contains(parent); }
    int ListedRow(TTreeNode* node) const;
    QModelIndex ListedIndex(TTreeNode* parent) const;
    // The listed row of the node's next visible sibling (the end of the list without one): where
    // the node goes, in the rows as the view knows them.
    int InsertionRow(TTreeNode* node) const;
    void InsertRow(TTreeNode* node);
    void RemoveRows(TTreeNode* parent, int first, int last);
    // Drops the lists of a node's subtree; they are read again when the view asks.
    void ForgetLists(TTreeNode* node);
    // A parent the view was told has children, without its list: when the child that left it
    // (moved away or hidden) was its last visible one, the list is made as it was, holding that
    // child, so that the view hears of the row going.
    void ListAsBefore(TTreeNode* parent, TTreeNode* left);
    bool Announced(TTreeNode* node) const;
    // Whether a child outside skipFrom..skipTo is visible.
    bool HasVisibleChild(const TTreeNode* parent, size_t skipFrom = SIZE_MAX,
                         size_t skipTo = 0) const;
    void DropLists();
    void Renumber(std::vector<TTreeNode*>& list, size_t from);
    void EndReset();
    // True while a reset runs (the lists are dropped then).
    bool Resetting();
    TTreeNode* ParentNode(const QModelIndex& parent) const;
    // The visible children of a node, listed once per reload.
    const std::vector<TTreeNode*>& VisibleChildren(TTreeNode* parent) const;
    TTreeNode* VisibleChild(TTreeNode* parent, int row) const;

    std::unique_ptr<const ITreeSource> source_;
    TNodeTree& tree_;
    bool dataTree_;
    // The rows the view knows: the visible children of each node it asked about, in order.
    mutable std::unordered_map<TTreeNode*, std::vector<TTreeNode*>> children_;
    struct TRow {
        int row = 0;
        // The view was told the row has children while its list was not read.
        bool announced = false;
    };
    mutable std::unordered_map<TTreeNode*, TRow> rows_;
    uint64_t resets_ = 0;
    bool resetting_ = false;  // a reset began; it ends with the tree's batch
    bool batch_ = false;
};
