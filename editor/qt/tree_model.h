// Shows one of the editor's trees in a Qt view: columns "Параметр" and "Значение", hidden nodes
// left out, disabled nodes greyed by the view, DISABLE EDIT items of the data tree in grey
// outside expert mode, check boxes where a node has them.
#pragma once

#include <QAbstractItemModel>
#include <unordered_map>
#include <vector>

#include "editor/node_tree.h"

class TKorvelForm;

class TTreeModel : public QAbstractItemModel, private TNodeTree::IObserver {
    Q_OBJECT
  public:
    // dataTree: the document's tree (texts, grey painting) rather than the description's.
    TTreeModel(TKorvelForm& form, TNodeTree& tree, bool dataTree, QObject* parent = nullptr);
    ~TTreeModel() override;

    TTreeNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(TTreeNode* node, int column = 0) const;
    // Re-reads the whole tree (after changes the tree does not announce).
    void Reload();

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    void Reloaded();

  private:
    void TreeReset() override;
    TTreeNode* ParentNode(const QModelIndex& parent) const;
    // The visible children of a node, listed once per reload.
    const std::vector<TTreeNode*>& VisibleChildren(TTreeNode* parent) const;
    TTreeNode* VisibleChild(TTreeNode* parent, int row) const;
    int VisibleRow(TTreeNode* node) const;

    TKorvelForm& form_;
    TNodeTree& tree_;
    bool dataTree_;
    mutable std::unordered_map<TTreeNode*, std::vector<TTreeNode*>> children_;
    mutable std::unordered_map<TTreeNode*, int> rows_;
};
