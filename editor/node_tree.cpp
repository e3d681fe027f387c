#include "editor/node_tree.h"

#include <algorithm>

TTreeNode* TTreeNode::NextSibling() const {
    if (!parent_ || index_ + 1 >= parent_->children_.size()) {
        return nullptr;
    }
    return parent_->children_[index_ + 1].get();
}

TTreeNode* TTreeNode::PrevSibling() const {
    if (!parent_ || index_ == 0) {
        return nullptr;
    }
    return parent_->children_[index_ - 1].get();
}

TNodeTree::TNodeTree() : root_(std::make_unique<TTreeNode>()) {
    root_->expanded_ = true;
}

TNodeTree::~TNodeTree() = default;

// Top-level nodes have level 0. The root, null and a node of another tree give -1.
int TNodeTree::GetNodeLevel(const TTreeNode* node) const {
    int level = -1;
    for (; node && node != root_.get(); node = node->parent_) {
        ++level;
    }
    return node ? level : -1;
}

// Preorder walk: the first child, else the next sibling of the node or of its nearest ancestor
// that has one. Expansion plays no part, so collapsed branches are visited too.
TTreeNode* TNodeTree::GetNext(const TTreeNode* node) const {
    if (!node) {
        return nullptr;
    }
    if (node->HasChildren()) {
        return node->FirstChild();
    }
    for (; node && node != root_.get(); node = node->parent_) {
        if (TTreeNode* next = node->NextSibling()) {
            return next;
        }
    }
    return nullptr;
}

TTreeNode* TNodeTree::AddChild(TTreeNode* parent, std::unique_ptr<TvstNodeData> data) {
    if (!parent) {
        parent = root_.get();
    }
    auto node = std::make_unique<TTreeNode>();
    node->parent_ = parent;
    node->index_ = parent->children_.size();
    node->data_ = std::move(data);
    TTreeNode* added = node.get();
    parent->children_.push_back(std::move(node));
    ++count_;
    if (observer_) {
        observer_->NodeInserted(added);
    }
    if (compare_) {
        Sort(parent);
    }
    return added;
}

// Clears the bookkeeping of a whole branch without destroying it, so it must run while the nodes
// still exist. A focus inside the branch is dropped, not moved to a neighbour.
void TNodeTree::ForgetSubtree(TTreeNode* node) {
    for (auto& child : node->children_) {
        ForgetSubtree(child.get());
    }
    if (node->sortPending_) {
        pendingSorts_.erase(node);
    }
    if (focused_ == node) {
        focused_ = nullptr;
    }
    --count_;
}

void TNodeTree::DeleteNode(TTreeNode* node) {
    if (!node || node == root_.get()) {
        return;
    }
    TTreeNode* parent = node->parent_;
    size_t index = node->index_;
    if (observer_) {
        observer_->NodesAboutToBeRemoved(parent, index, index);
    }
    Unindex(node);
    ForgetSubtree(node);
    parent->children_.erase(parent->children_.begin() + static_cast<std::ptrdiff_t>(index));
    Renumber(parent, index);
    UpdateParentChecks(parent);
}

void TNodeTree::DeleteChildren(TTreeNode* node) {
    if (!node) {
        return;
    }
    if (node == root_.get()) {
        Clear();
        return;
    }
    if (node->children_.empty()) {
        return;
    }
    if (observer_) {
        observer_->NodesAboutToBeRemoved(node, 0, node->children_.size() - 1);
    }
    for (auto& child : node->children_) {
        ForgetSubtree(child.get());
    }
    node->children_.clear();
    node->keyIndex.reset();
}

void TNodeTree::RemoveAllNodes() {
    for (auto& child : root_->children_) {
        ForgetSubtree(child.get());
    }
    root_->children_.clear();
    root_->keyIndex.reset();
    focused_ = nullptr;
    pendingSorts_.clear();
    root_->sortPending_ = false;
}

void TNodeTree::Clear() {
    AboutToReset();
    RemoveAllNodes();
    Reset();
}

void TNodeTree::MoveNode(TTreeNode* node, TTreeNode* newParent, size_t position) {
    if (!node || node == root_.get()) {
        return;
    }
    if (!newParent) {
        newParent = root_.get();
    }
    for (TTreeNode* p = newParent; p; p = p->parent_) {
        if (p == node) {
            return;  // a node cannot become its own descendant
        }
    }
    TTreeNode* oldParent = node->parent_;
    if (node->keyed_ && oldParent->keyIndex) {
        oldParent->keyIndex.reset();
    }
    node->keyed_ = false;
    size_t oldIndex = node->index_;
    std::unique_ptr<TTreeNode> owned = std::move(oldParent->children_[oldIndex]);
    oldParent->children_.erase(oldParent->children_.begin() +
                               static_cast<std::ptrdiff_t>(oldIndex));
    Renumber(oldParent, oldIndex);
    position = std::min(position, newParent->children_.size());
    owned->parent_ = newParent;
    newParent->children_.insert(
        newParent->children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(owned));
    Renumber(newParent, position);
    if (observer_) {
        observer_->NodeMoved(node, oldParent, oldIndex);
    }
    UpdateParentChecks(oldParent);
    UpdateParentChecks(newParent);
    if (compare_) {
        Sort(newParent);
    }
}

void TNodeTree::BeginUpdate() {
    if (updateCount_++ == 0 && observer_) {
        observer_->TreeBatchBegin();
    }
}

void TNodeTree::EndUpdate() {
    if (updateCount_ == 0) {
        return;
    }
    if (--updateCount_ > 0) {
        return;
    }
    // Sorting children never adds or removes nodes, so the pending set stays valid while it runs.
    std::vector<TTreeNode*> pending(pendingSorts_.begin(), pendingSorts_.end());
    pendingSorts_.clear();
    for (TTreeNode* node : pending) {
        node->sortPending_ = false;
        SortNow(node, 0);
    }
    if (observer_) {
        observer_->TreeBatchEnd();
    }
}

void TNodeTree::Sort(TTreeNode* node, int column) {
    if (!compare_ || !node) {
        return;
    }
    // Only column 0 can wait, because EndUpdate sorts by column 0; another column is sorted at
    // once.
    if (updateCount_ > 0 && column == 0) {
        if (!node->sortPending_) {
            node->sortPending_ = true;
            pendingSorts_.insert(node);
        }
        return;
    }
    SortNow(node, column);
}

void TNodeTree::SortNow(TTreeNode* node, int column) {
    auto& children = node->children_;
    size_t n = children.size();
    if (n < 2 || !compare_) {
        return;
    }
    // Bottom-up merge sort: stable, and it terminates whatever the comparator answers.
    std::vector<std::unique_ptr<TTreeNode>> scratch(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n);
            size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) {
                if (compare_(children[j].get(), children[i].get(), column) < 0) {
                    scratch[k++] = std::move(children[j++]);
                } else {
                    scratch[k++] = std::move(children[i++]);
                }
            }
            while (i < mid) {
                scratch[k++] = std::move(children[i++]);
            }
            while (j < hi) {
                scratch[k++] = std::move(children[j++]);
            }
        }
        children.swap(scratch);
    }
    Renumber(node, 0);
    if (observer_) {
        observer_->ChildrenReordered(node);
    }
}

void TNodeTree::FullCollapse() {
    for (TTreeNode* node = GetFirst(); node; node = GetNext(node)) {
        node->expanded_ = false;
    }
}

void TNodeTree::SetDisabled(TTreeNode* node, bool disabled) {
    if (node->disabled_ != disabled) {
        node->disabled_ = disabled;
        NodeChanged(node);
    }
}

void TNodeTree::SetVisible(TTreeNode* node, bool visible) {
    if (node->visible_ != visible) {
        node->visible_ = visible;
        NodeChanged(node);
    }
}

void TNodeTree::NodeChanged(TTreeNode* node) {
    if (observer_ && node && node != root_.get()) {
        observer_->NodeChanged(node);
    }
}

void TNodeTree::SetCheckType(TTreeNode* node, TCheckType type) {
    if (!node) {
        return;
    }
    const TCheckType oldType = node->checkType_;
    const TCheckState oldState = node->checkState_;
    node->checkType_ = type;
    if (type == TCheckType::None) {
        node->checkState_ = TCheckState::Unchecked;
    }
    if (node->checkType_ != oldType || node->checkState_ != oldState) {
        NodeChanged(node);
    }
}

void TNodeTree::SetCheck(TTreeNode* node, TCheckState state) {
    if (node->checkState_ != state) {
        node->checkState_ = state;
        NodeChanged(node);
    }
}

void TNodeTree::SetCheckState(TTreeNode* node, TCheckState state) {
    if (!node || node->checkType_ == TCheckType::None) {
        return;
    }
    if (state == TCheckState::Mixed) {
        SetCheck(node, state);
    } else {
        PropagateDown(node, state);
    }
    UpdateParentChecks(node->parent_);
}

void TNodeTree::PropagateDown(TTreeNode* node, TCheckState state) {
    SetCheck(node, state);
    for (auto& child : node->children_) {
        if (child->checkType_ != TCheckType::None) {
            PropagateDown(child.get(), state);
        }
    }
}

void TNodeTree::UpdateParentChecks(TTreeNode* node) {
    for (; node && node != root_.get(); node = node->parent_) {
        if (node->checkType_ == TCheckType::None) {
            return;
        }
        bool anyBoxed = false;
        bool allChecked = true;
        bool allUnchecked = true;
        for (auto& child : node->children_) {
            if (child->checkType_ == TCheckType::None) {
                continue;
            }
            anyBoxed = true;
            allChecked = allChecked && child->checkState_ == TCheckState::Checked;
            allUnchecked = allUnchecked && child->checkState_ == TCheckState::Unchecked;
        }
        if (!anyBoxed) {
            return;
        }
        SetCheck(node, allChecked     ? TCheckState::Checked
                       : allUnchecked ? TCheckState::Unchecked
                                      : TCheckState::Mixed);
    }
}

void TNodeTree::Unindex(TTreeNode* child) {
    TTreeNode* parent = child->parent_;
    if (!child->keyed_ || !parent || !parent->keyIndex) {
        return;
    }
    // Siblings may share a key, so the entry is picked by pointer; erasing by key alone would take
    // the others out too.
    auto range = parent->keyIndex->entries.equal_range(child->indexKey_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == child) {
            parent->keyIndex->entries.erase(it);
            break;
        }
    }
    child->keyed_ = false;
}

void TNodeTree::IndexChild(TTreeNode* child, std::string key) {
    TTreeNode* parent = child->parent_;
    if (!parent || !parent->keyIndex) {
        return;
    }
    // Must run before indexKey_ changes, because the old entry is looked up under the old key.
    Unindex(child);
    child->indexKey_ = std::move(key);
    child->keyed_ = true;
    parent->keyIndex->entries.emplace(child->indexKey_, child);
}

void TNodeTree::Renumber(TTreeNode* parent, size_t from) {
    for (size_t i = from; i < parent->children_.size(); ++i) {
        parent->children_[i]->index_ = i;
    }
}

void TNodeTree::AboutToReset() {
    if (observer_) {
        observer_->TreeAboutToBeReset();
    }
}

void TNodeTree::Reset() {
    if (observer_) {
        observer_->TreeReset();
    }
}

void TNodeTree::SwapContents(TNodeTree& other) {
    AboutToReset();
    other.AboutToReset();
    std::swap(root_, other.root_);
    std::swap(count_, other.count_);
    std::swap(focused_, other.focused_);
    std::swap(pendingSorts_, other.pendingSorts_);
    Reset();
    other.Reset();
}

// Keeps the source's order and does not sort. Key indexes and pending sorts are not carried over;
// the copy of oldFocus becomes this tree's focus.
void TNodeTree::CopyChildren(const TTreeNode* from, TTreeNode* to, const TTreeNode* oldFocus) {
    for (const auto& child : from->children_) {
        auto copy = std::make_unique<TTreeNode>();
        copy->parent_ = to;
        copy->index_ = to->children_.size();
        if (child->data_) {
            const TvstNodeData& source = *child->data_;
            copy->data_ = std::make_unique<TvstNodeData>();
            TvstNodeData& data = *copy->data_;
            data.tag = source.tag;
            data.caption = source.caption;
            data.valueText = source.valueText;
            data.flags = source.flags;
            data.element = source.element;
            if (source.value) {
                data.value = std::make_unique<TValueRecord>(*source.value);
                // The copied record would otherwise still name the source's owner.
                data.value->owner = copy.get();
            }
        }
        copy->disabled_ = child->disabled_;
        copy->visible_ = child->visible_;
        copy->expanded_ = child->expanded_;
        copy->selected_ = child->selected_;
        copy->checkType_ = child->checkType_;
        copy->checkState_ = child->checkState_;
        if (child.get() == oldFocus) {
            focused_ = copy.get();
        }
        TTreeNode* added = copy.get();
        to->children_.push_back(std::move(copy));
        ++count_;
        CopyChildren(child.get(), added, oldFocus);
    }
}

void TNodeTree::CopyFrom(const TNodeTree& other) {
    AboutToReset();
    RemoveAllNodes();
    CopyChildren(other.root_.get(), root_.get(), other.focused_);
    Reset();
}
