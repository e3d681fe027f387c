// The editor's trees without a window: ordered children with node records, the node states the
// document rules use (disabled, visible, expanded, tri-state checks that propagate, focus,
// selection), begin/end update, and a sort rule set per tree. A view adapter shows a tree and
// follows it through the observer's row-level notices; the rules above never need one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/model/node_pool.h"
#include "editor/model/node_text.h"
#include "editor/model/value_bytes.h"

class TTreeNode;

// The value record a node owns: the bytes of a primitive item (none for constructed items, which
// are encoded from their children), the node's tag and the node that owns the record.
struct TValueRecord {
    uint32_t tag = 0;
    TValueBytes bytes;
    TTreeNode* owner = nullptr;

    bool HasValue() const { return !bytes.empty(); }
    KORVEL_POOLED_RECORD
};

// The node record of both trees.
struct TvstNodeData {
    uint32_t tag = 0;
    uint16_t flags = 0;
    TNodeText caption;
    TNodeText valueText;
    TTreeNode* element = nullptr;  // describing FF8007 node of the structure tree
    std::unique_ptr<TValueRecord> value;
    KORVEL_POOLED_RECORD
};

enum class TCheckType : uint8_t { None, TriState };
enum class TCheckState : uint8_t { Unchecked, Checked, Mixed };

// Children of a node keyed by a text that the owner of the index computes (the document loader
// keys items by identity). Entries follow deletions; the generation tells a stale index.
struct TChildKeyIndex {
    uint64_t generation = 0;
    std::unordered_multimap<std::string, TTreeNode*> entries;
    // Tells this index from every other one made, so that a child's note of its entry is
    // trusted only in the index that made it.
    const uint32_t stamp = NextStamp();

  private:
    static uint32_t NextStamp();
};

class TTreeNode {
  public:
    TTreeNode* Parent() const { return parent_; }
    TvstNodeData* Data() const { return data_.get(); }
    size_t ChildCount() const { return Settled().size(); }
    TTreeNode* Child(size_t i) const { return Settled()[i].get(); }
    TTreeNode* FirstChild() const { return HasChildren() ? children_.front().get() : nullptr; }
    TTreeNode* LastChild() const { return HasChildren() ? children_.back().get() : nullptr; }
    TTreeNode* NextSibling() const;
    TTreeNode* PrevSibling() const;
    // Position among the siblings (0 for the root).
    size_t Index() const {
        if (parent_) {
            parent_->Settled();
        }
        return index_;
    }
    bool HasChildren() const { return !Settled().empty(); }

    // The first child with the tag, in child order. A node with many children answers from an
    // index that its tree keeps in step with every edit made through the tree; a record changed
    // in place must be announced with TNodeTree::NodeChanged, as for the view.
    TTreeNode* FindChild(uint32_t tag) const;
    // The first child with the tag whose first keyTag child holds exactly the key bytes (a child
    // without value bytes holds no key).
    TTreeNode* FindKeyedChild(uint32_t tag, uint32_t keyTag, std::span<const uint8_t> key) const;

    bool Disabled() const { return disabled_; }
    bool Visible() const { return visible_; }
    bool Expanded() const { return expanded_; }
    bool Selected() const { return selected_; }
    TCheckType CheckType() const { return checkType_; }
    TCheckState CheckState() const { return checkState_; }
    KORVEL_POOLED_RECORD

    // Index of this node's children for the document loader; null until it makes one.
    std::unique_ptr<TChildKeyIndex> keyIndex;

  private:
    friend class TNodeTree;
    // The lookup index of the children; built on the first lookup, dropped by edits that it does
    // not follow, rebuilt on the next.
    struct TLookup {
        bool tagsBuilt = false;
        std::unordered_map<uint32_t, std::vector<TTreeNode*>> byTag;  // in child order
        // keyTag -> (tag as four bytes + key bytes) -> the first such child.
        std::unordered_map<uint32_t, std::unordered_map<std::string, TTreeNode*>> byKey;
    };
    bool Indexed() const;
    // The children with the slots of deleted ones closed. A deletion leaves its slot empty until
    // the children are next looked at, so that many deletions among many siblings close the
    // gaps and renumber the siblings once, not once each.
    const std::vector<std::unique_ptr<TTreeNode>>& Settled() const {
        if (holes_) {
            CloseHoles();
        }
        return children_;
    }
    void CloseHoles() const;
    TLookup& Lookup() const;
    void ForgetTags();
    void ForgetKeys();

    // Members ordered for a small record: a large set holds one per item.
    TTreeNode* parent_ = nullptr;
    std::unique_ptr<TvstNodeData> data_;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    // The key of this node's entry in the parent's keyIndex, valid while that index's stamp is
    // keyStamp_ (null: no entry).
    const std::string* indexKey_ = nullptr;
    uint32_t index_ = 0;
    uint32_t keyStamp_ = 0;
    bool disabled_ = false;
    bool visible_ = true;
    bool expanded_ = false;
    bool selected_ = false;
    bool sortPending_ = false;
    TCheckType checkType_ = TCheckType::None;
    TCheckState checkState_ = TCheckState::Unchecked;
    // Some of children_ are empty slots of deleted children; while they are, every child's
    // index_ is its slot.
    mutable bool holes_ = false;
    mutable std::unique_ptr<TLookup> lookup_;
};

class TNodeTree {
  public:
    // Result < 0 puts the first node first; the column is the sort column.
    using TCompare = std::function<int(const TTreeNode*, const TTreeNode*, int column)>;
    // Told about every change a view shows, so that a view adapter follows row by row.
    // Insertions, moves, reorders and changes are told after they happen; removals before,
    // while the nodes still exist; a reset (the whole tree replaced: Clear, CopyFrom,
    // SwapContents) before and after. The outermost BeginUpdate/EndUpdate are told around the
    // notices they enclose.
    struct IObserver {
        virtual ~IObserver() = default;
        virtual void TreeBatchBegin() {}
        virtual void TreeBatchEnd() {}
        virtual void TreeAboutToBeReset() = 0;
        virtual void TreeReset() = 0;
        virtual void NodeInserted(TTreeNode* node) = 0;
        // Children first..last of the parent are about to go (with their subtrees).
        virtual void NodesAboutToBeRemoved(TTreeNode* parent, size_t first, size_t last) = 0;
        virtual void NodeMoved(TTreeNode* node, TTreeNode* oldParent, size_t oldIndex) = 0;
        // The parent's children are in a new order.
        virtual void ChildrenReordered(TTreeNode* parent) = 0;
        // Texts, check state, hidden or disabled.
        virtual void NodeChanged(TTreeNode* node) = 0;
    };

    TNodeTree();
    ~TNodeTree();
    TNodeTree(const TNodeTree&) = delete;
    TNodeTree& operator=(const TNodeTree&) = delete;

    // The invisible root; its record is null. Level-0 nodes are its children.
    TTreeNode* Root() const { return root_.get(); }
    TTreeNode* GetFirst() const { return root_->FirstChild(); }
    size_t TotalCount() const { return count_; }
    // Level of a node: 0 for the root's children; -1 for the root and null.
    int GetNodeLevel(const TTreeNode* node) const;
    // Next node in depth-first order (children first), null after the last.
    TTreeNode* GetNext(const TTreeNode* node) const;

    // Appends a child (parent null: a level-0 node). Outside an update a sorted tree re-sorts the
    // parent's children; inside one the sort waits for the end of the update.
    TTreeNode* AddChild(TTreeNode* parent, std::unique_ptr<TvstNodeData> data);
    // Room for that many children in all (parent null: the level-0 nodes), when they are known to
    // come: a large set is mostly records of a few fields.
    void ReserveChildren(TTreeNode* parent, size_t count) {
        (parent ? parent : root_.get())->children_.reserve(count);
    }
    // Deletes the node with its subtree (never the root).
    void DeleteNode(TTreeNode* node);
    void DeleteChildren(TTreeNode* node);
    void Clear();
    // Moves a node with its subtree under a new parent at a position (clamped to the end).
    void MoveNode(TTreeNode* node, TTreeNode* newParent, size_t position);

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

    // Exchanges the nodes (and focus) of two trees; sort rules and observers stay with their tree.
    void SwapContents(TNodeTree& other);
    // Replaces this tree's nodes with a copy of another tree's nodes, records and states.
    void CopyFrom(const TNodeTree& other);

    void SetSortRule(TCompare compare) { compare_ = std::move(compare); }
    const TCompare& SortRule() const { return compare_; }
    bool HasSortRule() const { return static_cast<bool>(compare_); }
    // Stable sort of a node's children by the tree's rule (no rule: nothing moves). Inside an
    // update the sort is done once when the update ends.
    void Sort(TTreeNode* node, int column = 0);

    void SetDisabled(TTreeNode* node, bool disabled);
    void SetVisible(TTreeNode* node, bool visible);
    void SetExpanded(TTreeNode* node, bool expanded) { node->expanded_ = expanded; }
    void FullCollapse();
    void SetSelected(TTreeNode* node, bool selected) { node->selected_ = selected; }
    TTreeNode* FocusedNode() const { return focused_; }
    void SetFocusedNode(TTreeNode* node) { focused_ = node; }

    void SetCheckType(TTreeNode* node, TCheckType type);
    // Sets a check state; a tick or untick passes down to boxed children and the boxed ancestors
    // show ticked, unticked or mixed from their boxed children.
    void SetCheckState(TTreeNode* node, TCheckState state);

    void SetObserver(IObserver* observer) { observer_ = observer; }
    // Changes with every edit of the nodes or their records (not with view states such as
    // visibility or checks), and differs between trees: what is derived from a tree holds
    // while its stamp stays.
    uint64_t Stamp() const { return stamp_; }
    // A node's record (tag, texts, flags, value bytes) was changed in place: the lookups of its
    // parent and grandparent are made again and the observer is told.
    void NodeChanged(TTreeNode* node);

    // Key index support for the owner of the index (see TChildKeyIndex). Indexing a child that
    // has an entry already moves it to the new key.
    void IndexChild(TTreeNode* child, std::string key);

  private:
    void Unindex(TTreeNode* child);
    void Renumber(TTreeNode* parent, size_t from);
    void CopyChildren(const TTreeNode* from, TTreeNode* to, const TTreeNode* oldFocus);
    void ForgetSubtree(TTreeNode* node);
    void SortNow(TTreeNode* node, int column);
    void PropagateDown(TTreeNode* node, TCheckState state);
    void UpdateParentChecks(TTreeNode* node);
    void SetCheck(TTreeNode* node, TCheckState state);
    void StateChanged(TTreeNode* node);
    // The children of the node changed otherwise than by an append.
    static void ChildrenChanged(TTreeNode* node);
    void RemoveAllNodes();
    void AboutToReset();
    void Reset();

    std::unique_ptr<TTreeNode> root_;
    size_t count_ = 0;
    int updateCount_ = 0;
    TCompare compare_;
    TTreeNode* focused_ = nullptr;
    std::unordered_set<TTreeNode*> pendingSorts_;
    IObserver* observer_ = nullptr;
    uint64_t stamp_ = 0;
    void Touch();
};

// Tells when what was derived from a tree no longer holds: it is another tree, or its stamp has
// moved on since the last question.
class TTreeStampWatch {
  public:
    bool Moved(const TNodeTree& tree) {
        if (&tree == tree_ && tree.Stamp() == stamp_) {
            return false;
        }
        tree_ = &tree;
        stamp_ = tree.Stamp();
        return true;
    }

  private:
    const TNodeTree* tree_ = nullptr;
    uint64_t stamp_ = 0;
};

static_assert(alignof(TTreeNode) <= node_pool::kPoolAlignment &&
              alignof(TvstNodeData) <= node_pool::kPoolAlignment &&
              alignof(TValueRecord) <= node_pool::kPoolAlignment);

// A node's tag, or 0 when it has no record.
inline uint32_t NodeTag(const TTreeNode* node) {
    return node && node->Data() ? node->Data()->tag : 0;
}
