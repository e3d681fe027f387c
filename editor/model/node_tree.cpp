#include "editor/model/node_tree.h"

#include <algorithm>

TTreeNode* TTreeNode::NextSibling() const {
    if (!parent_ || Index() + 1 >= parent_->children_.size()) {
        return nullptr;
    }
    return parent_->children_[index_ + 1].get();
}

TTreeNode* TTreeNode::PrevSibling() const {
    if (!parent_ || Index() == 0) {
        return nullptr;
    }
    return parent_->children_[index_ - 1].get();
}

void TTreeNode::CloseHoles() const {
    // Nodes are never const objects: only the view of them is.
    auto& children = const_cast<TTreeNode*>(this)->children_;
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]) {
            if (kept != i) {
                children[kept] = std::move(children[i]);
            }
            children[kept]->index_ = static_cast<uint32_t>(kept);
            ++kept;
        }
    }
    children.resize(kept);
    holes_ = false;
}

namespace {

// Below this many children a walk is as quick as the index.
constexpr size_t kIndexedFrom = 8;

std::string LookupKey(uint32_t tag, std::span<const uint8_t> key) {
    std::string text(4 + key.size(), '\0');
    for (size_t i = 0; i < 4; ++i) {
        text[i] = static_cast<char>(tag >> (8 * i));
    }
    std::copy(key.begin(), key.end(), text.begin() + 4);
    return text;
}

// The value bytes of the node's first child with the tag; empty when there are none.
std::span<const uint8_t> KeyOf(const TTreeNode* node, uint32_t keyTag) {
    const TTreeNode* key = node->FindChild(keyTag);
    if (!key || !key->Data() || !key->Data()->value) {
        return {};
    }
    return key->Data()->value->bytes;
}

}  // namespace

bool TTreeNode::Indexed() const {
    return Settled().size() >= kIndexedFrom;
}

TTreeNode::TLookup& TTreeNode::Lookup() const {
    if (!lookup_) {
        lookup_ = std::make_unique<TLookup>();
    }
    return *lookup_;
}

void TTreeNode::ForgetTags() {
    if (lookup_) {
        lookup_->tagsBuilt = false;
        lookup_->byTag.clear();
    }
}

void TTreeNode::ForgetKeys() {
    if (lookup_) {
        lookup_->byKey.clear();
    }
}

TTreeNode* TTreeNode::FindChild(uint32_t tag) const {
    if (!Indexed()) {
        for (const auto& child : children_) {
            if (child->data_ && child->data_->tag == tag) {
                return child.get();
            }
        }
        return nullptr;
    }
    TLookup& lookup = Lookup();
    if (!lookup.tagsBuilt) {
        for (const auto& child : children_) {
            if (child->data_) {
                lookup.byTag[child->data_->tag].push_back(child.get());
            }
        }
        lookup.tagsBuilt = true;
    }
    const auto found = lookup.byTag.find(tag);
    return found == lookup.byTag.end() || found->second.empty() ? nullptr
                                                                : found->second.front();
}

TTreeNode* TTreeNode::FindKeyedChild(uint32_t tag, uint32_t keyTag,
                                     std::span<const uint8_t> key) const {
    if (key.empty()) {
        return nullptr;
    }
    if (!Indexed()) {
        for (const auto& child : children_) {
            if (child->data_ && child->data_->tag == tag) {
                const std::span<const uint8_t> held = KeyOf(child.get(), keyTag);
                if (std::equal(held.begin(), held.end(), key.begin(), key.end())) {
                    return child.get();
                }
            }
        }
        return nullptr;
    }
    TLookup& lookup = Lookup();
    auto built = lookup.byKey.find(keyTag);
    if (built == lookup.byKey.end()) {
        built = lookup.byKey.emplace(keyTag, std::unordered_map<std::string, TTreeNode*>{}).first;
        for (const auto& child : children_) {
            if (!child->data_) {
                continue;
            }
            const std::span<const uint8_t> held = KeyOf(child.get(), keyTag);
            if (!held.empty()) {
                built->second.emplace(LookupKey(child->data_->tag, held), child.get());
            }
        }
    }
    const auto found = built->second.find(LookupKey(tag, key));
    return found == built->second.end() ? nullptr : found->second;
}

void TNodeTree::ChildrenChanged(TTreeNode* node) {
    if (!node) {
        return;
    }
    node->ForgetTags();
    node->ForgetKeys();
    // The node's children are the keys of the grandparent's lookup.
    if (node->parent_) {
        node->parent_->ForgetKeys();
    }
}

TNodeTree::TNodeTree() : root_(std::make_unique<TTreeNode>()) {
    root_->expanded_ = true;
    Touch();
}

void TNodeTree::Touch() {
    static uint64_t last = 0;
    stamp_ = ++last;
}

TNodeTree::~TNodeTree() = default;

int TNodeTree::GetNodeLevel(const TTreeNode* node) const {
    int level = -1;
    for (; node && node != root_.get(); node = node->parent_) {
        ++level;
    }
    return node ? level : -1;
}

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
    node->index_ = static_cast<uint32_t>(parent->children_.size());
    node->data_ = std::move(data);
    TTreeNode* added = node.get();
    parent->children_.push_back(std::move(node));
    ++count_;
    Touch();
    // An appended child comes last in child order; it holds no key yet.
    if (parent->lookup_ && parent->lookup_->tagsBuilt && added->data_) {
        parent->lookup_->byTag[added->data_->tag].push_back(added);
    }
    if (parent->parent_) {
        parent->parent_->ForgetKeys();
    }
    if (observer_) {
        observer_->NodeInserted(added);
    }
    if (compare_) {
        Sort(parent);
    }
    return added;
}

void TNodeTree::ForgetSubtree(TTreeNode* node) {
    for (auto& child : node->Settled()) {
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
    // A view follows row by row, so with one the siblings close up at once.
    const size_t index = observer_ ? node->Index() : node->index_;
    if (observer_) {
        observer_->NodesAboutToBeRemoved(parent, index, index);
    }
    Unindex(node);
    ForgetSubtree(node);
    Touch();
    if (parent->lookup_ && parent->lookup_->tagsBuilt && node->data_) {
        std::vector<TTreeNode*>& same = parent->lookup_->byTag[node->data_->tag];
        const auto found = std::find(same.begin(), same.end(), node);
        if (found != same.end()) {
            same.erase(found);
        } else {
            parent->ForgetTags();
        }
    }
    parent->ForgetKeys();
    if (parent->parent_) {
        parent->parent_->ForgetKeys();
    }
    if (observer_) {
        parent->children_.erase(parent->children_.begin() + static_cast<std::ptrdiff_t>(index));
        Renumber(parent, index);
    } else {
        parent->children_[index].reset();
        parent->holes_ = true;
    }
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
    if (!node->HasChildren()) {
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
    ChildrenChanged(node);
    Touch();
}

void TNodeTree::RemoveAllNodes() {
    for (auto& child : root_->Settled()) {
        ForgetSubtree(child.get());
    }
    root_->children_.clear();
    root_->keyIndex.reset();
    root_->lookup_.reset();
    Touch();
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
    oldParent->Settled();
    newParent->Settled();
    if (node->indexKey_ != nullptr && oldParent->keyIndex) {
        oldParent->keyIndex.reset();
    }
    node->indexKey_ = nullptr;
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
    ChildrenChanged(oldParent);
    ChildrenChanged(newParent);
    Touch();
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
    if (updateCount_ > 0 && column == 0) {
        if (!node->sortPending_) {
            node->sortPending_ = true;
            pendingSorts_.insert(node);
        }
        return;
    }
    SortNow(node, column);
}

namespace {

// Bottom-up merge sort of the nodes in place, with the second array as room: stable, and it
// terminates whatever the comparator answers. Returns the array holding the result.
TTreeNode** MergeSort(TTreeNode** nodes, TTreeNode** room, size_t n,
                      const TNodeTree::TCompare& compare, int column) {
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n);
            size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) {
                if (compare(nodes[j], nodes[i], column) < 0) {
                    room[k++] = nodes[j++];
                } else {
                    room[k++] = nodes[i++];
                }
            }
            while (i < mid) {
                room[k++] = nodes[i++];
            }
            while (j < hi) {
                room[k++] = nodes[j++];
            }
        }
        std::swap(nodes, room);
    }
    return nodes;
}

}  // namespace

void TNodeTree::SortNow(TTreeNode* node, int column) {
    node->Settled();
    auto& children = node->children_;
    size_t n = children.size();
    if (n < 2 || !compare_) {
        return;
    }
    // The order is found over plain pointers while the children keep owning their nodes, so a
    // comparator that throws leaves them as they were; most nodes have a few children, sorted
    // without taking memory.
    constexpr size_t kOnStack = 32;
    TTreeNode* small[2 * kOnStack];
    std::vector<TTreeNode*> large;
    TTreeNode** nodes = small;
    if (n > kOnStack) {
        large.resize(2 * n);
        nodes = large.data();
    }
    for (size_t i = 0; i < n; ++i) {
        nodes[i] = children[i].get();
    }
    TTreeNode** sorted = MergeSort(nodes, nodes + n, n, compare_, column);
    for (auto& child : children) {
        (void)child.release();
    }
    for (size_t i = 0; i < n; ++i) {
        children[i].reset(sorted[i]);
    }
    Renumber(node, 0);
    ChildrenChanged(node);
    Touch();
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
        StateChanged(node);
    }
}

void TNodeTree::SetVisible(TTreeNode* node, bool visible) {
    if (node->visible_ != visible) {
        node->visible_ = visible;
        StateChanged(node);
    }
}

void TNodeTree::NodeChanged(TTreeNode* node) {
    if (!node || node == root_.get()) {
        return;
    }
    ChildrenChanged(node->parent_);
    Touch();
    StateChanged(node);
}

void TNodeTree::StateChanged(TTreeNode* node) {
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
        StateChanged(node);
    }
}

void TNodeTree::SetCheck(TTreeNode* node, TCheckState state) {
    if (node->checkState_ != state) {
        node->checkState_ = state;
        StateChanged(node);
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
    for (auto& child : node->Settled()) {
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
        for (auto& child : node->Settled()) {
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

uint32_t TChildKeyIndex::NextStamp() {
    static uint32_t last = 0;
    return ++last;
}

void TNodeTree::Unindex(TTreeNode* child) {
    TTreeNode* parent = child->parent_;
    if (child->indexKey_ == nullptr || !parent || !parent->keyIndex ||
        parent->keyIndex->stamp != child->keyStamp_) {
        child->indexKey_ = nullptr;
        return;
    }
    auto range = parent->keyIndex->entries.equal_range(*child->indexKey_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == child) {
            parent->keyIndex->entries.erase(it);
            break;
        }
    }
    child->indexKey_ = nullptr;
}

void TNodeTree::IndexChild(TTreeNode* child, std::string key) {
    TTreeNode* parent = child->parent_;
    if (!parent || !parent->keyIndex) {
        return;
    }
    Unindex(child);
    auto entry = parent->keyIndex->entries.emplace(std::move(key), child);
    child->indexKey_ = &entry->first;
    child->keyStamp_ = parent->keyIndex->stamp;
}

void TNodeTree::Renumber(TTreeNode* parent, size_t from) {
    for (size_t i = from; i < parent->children_.size(); ++i) {
        parent->children_[i]->index_ = static_cast<uint32_t>(i);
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
    Touch();
    other.Touch();
    Reset();
    other.Reset();
}

void TNodeTree::CopyChildren(const TTreeNode* from, TTreeNode* to, const TTreeNode* oldFocus) {
    for (const auto& child : from->Settled()) {
        auto copy = std::make_unique<TTreeNode>();
        copy->parent_ = to;
        copy->index_ = static_cast<uint32_t>(to->children_.size());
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
    Touch();
    Reset();
}
