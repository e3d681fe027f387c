/*
 * Tests the node tree on its own, then the notices it sends to an observer, and last the folded
 * text comparison and the UTF-8 check. Each tree test builds a small tree with Record and
 * AddChild, changes it, and mostly reads the result back as one string through Captions, which
 * checks the child indexes on the way. The notice tests attach a TRecordingObserver and compare
 * its whole list of strings, so a notice that is extra, lacking or out of order fails them. No
 * state passes from one test to another.
 */
#include "editor/model/node_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "editor/model/text_fold.h"

namespace {

// The tree takes the record over through the unique_ptr, so a test reaches it afterwards by way of
// the node's Data(). A tag left at 0 suits tests that look no child up by tag.
std::unique_ptr<TvstNodeData> Record(const std::string& caption, uint32_t tag = 0) {
    auto data = std::make_unique<TvstNodeData>();
    data->caption = caption;
    data->tag = tag;
    return data;
}

// Joins the captions of the direct children only; grandchildren do not show. The index check
// inside is non-fatal, so the string still comes back and the caller's own comparison is reported
// as well.
std::string Captions(const TTreeNode* parent) {
    std::string out;
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        out += (i ? "," : "") + parent->Child(i)->Data()->caption;
        EXPECT_EQ(i, parent->Child(i)->Index());
    }
    return out;
}

TEST(NodeTree, AddDeleteAndWalk) {
    TNodeTree tree;
    TTreeNode* a = tree.AddChild(nullptr, Record("a"));
    TTreeNode* b = tree.AddChild(nullptr, Record("b"));
    TTreeNode* a1 = tree.AddChild(a, Record("a1"));
    tree.AddChild(a1, Record("a11"));
    EXPECT_EQ(4u, tree.TotalCount());
    // Top-level nodes are level 0 and the invisible root is -1; a11 lies two steps below a, hence
    // 2.
    EXPECT_EQ(0, tree.GetNodeLevel(a));
    EXPECT_EQ(2, tree.GetNodeLevel(a1->FirstChild()));
    EXPECT_EQ(-1, tree.GetNodeLevel(tree.Root()));
    std::string order;
    for (TTreeNode* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        order += n->Data()->caption + " ";
    }
    EXPECT_EQ("a a1 a11 b ", order);
    // The focus is put inside the subtree about to go. Deleting a takes a1 and a11 with it, so the
    // count falls from 4 to 1, the focus must become null instead of pointing at a deleted node,
    // and b moves up from index 1 to 0.
    tree.SetFocusedNode(a1);
    tree.DeleteNode(a);
    EXPECT_EQ(1u, tree.TotalCount());
    EXPECT_EQ(nullptr, tree.FocusedNode());
    EXPECT_EQ(0u, b->Index());
    tree.DeleteNode(tree.Root());  // never the root
    EXPECT_EQ(b, tree.GetFirst());
}

TEST(NodeTree, SiblingsOfDeletedNodesKeepTheirPlaces) {
    // Deletions among many siblings close up when the children are next looked at; every way of
    // looking sees them closed, whatever came in between.
    struct Step {
        const char* name;
        // Gets the tree and the parent whose children were deleted, and returns what it sees as
        // text. It is the first to look after the deletions.
        std::function<std::string(TNodeTree&, TTreeNode*)> look;
    } steps[] = {
        {"count and child", [](TNodeTree&, TTreeNode* p) { return Captions(p); }},
        {"sibling walk",
         [](TNodeTree&, TTreeNode* p) {
             std::string out;
             for (TTreeNode* n = p->FirstChild(); n; n = n->NextSibling()) {
                 out += (out.empty() ? "" : ",") + n->Data()->caption;
             }
             return out;
         }},
        {"backward walk",
         [](TNodeTree&, TTreeNode* p) {
             std::string out;
             // Each caption is put in front of the text so far, so the backward walk yields the
             // same forward string as the other walks.
             for (TTreeNode* n = p->LastChild(); n; n = n->PrevSibling()) {
                 out = n->Data()->caption.str() + (out.empty() ? "" : ",") + out;
             }
             return out;
         }},
        {"index of the last",
         [](TNodeTree&, TTreeNode* p) {
             // FindChild looks up by tag, and 99 is the tag of the node added last. Eight children
             // are left, so its index must be 7, not the 12 it would have if deleted places still
             // counted.
             TTreeNode* last = p->FindChild(99);
             return last ? std::to_string(last->Index()) : "-";
         }},
        {"depth-first walk",
         [](TNodeTree& t, TTreeNode* p) {
             std::string out;
             // The parent is the only top-level node, so GetNext runs out after its last child and
             // the walk needs no other end.
             for (TTreeNode* n = p->FirstChild(); n; n = t.GetNext(n)) {
                 out += (out.empty() ? "" : ",") + n->Data()->caption;
             }
             return out;
         }},
        {"copy",
         [](TNodeTree& t, TTreeNode*) {
             // The copy is taken while the source has not been looked at since its deletions. The
             // parent passed in belongs to the source, so the copy's own first node is read
             // instead.
             TNodeTree copy;
             copy.CopyFrom(t);
             return Captions(copy.GetFirst());
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step gets a fresh tree, since a look closes the gaps and a second one would find
        // nothing left to close.
        TNodeTree tree;
        TTreeNode* parent = tree.AddChild(nullptr, Record("p"));
        std::vector<TTreeNode*> nodes;
        for (int i = 0; i < 12; ++i) {
            nodes.push_back(tree.AddChild(parent, Record(std::to_string(i), 10 + i)));
        }
        // Takes the first child, two neighbours in the middle and the last, so gaps at both ends
        // and a gap wider than one are covered.
        for (int i : {0, 3, 4, 11}) {
            tree.DeleteNode(nodes[static_cast<size_t>(i)]);
        }
        // An addition and one more deletion follow before anyone looks: 12 - 4 + 1 - 1 leaves 8
        // children, which makes 9 nodes with the parent.
        tree.AddChild(parent, Record("x", 99));
        tree.DeleteNode(nodes[7]);
        EXPECT_EQ(9u, tree.TotalCount());
        const std::string all = "1,2,5,6,8,9,10,x";
        // The name is turned into a std::string because == on two const char pointers would
        // compare addresses, not text.
        EXPECT_EQ(step.name == std::string("index of the last") ? "7" : all,
                  step.look(tree, parent));
        EXPECT_EQ(all, Captions(parent));
        // Node 8 has tag 10 + 8 = 18 and must still be the same object: closing up changes places,
        // not nodes. Tag 17 went with node 7.
        EXPECT_EQ(nodes[8], parent->FindChild(18));
        EXPECT_EQ(nullptr, parent->FindChild(17));
    }
}

TEST(NodeTree, StableSortToleratesAnyComparator) {
    TNodeTree tree;
    // Sort by the first letter only: equal keys keep their order.
    tree.SetSortRule([](const TTreeNode* x, const TTreeNode* y, int) {
        return x->Data()->caption[0] - y->Data()->caption[0];
    });
    tree.BeginUpdate();
    for (const char* c : {"b1", "a1", "b2", "a2", "c1", "a3"}) {
        tree.AddChild(nullptr, Record(c));
    }
    EXPECT_EQ("b1,a1,b2,a2,c1,a3", Captions(tree.Root()));  // sorting waits for the update's end
    tree.EndUpdate();
    EXPECT_EQ("a1,a2,a3,b1,b2,c1", Captions(tree.Root()));
    // Outside an update an added child is sorted in at once.
    tree.AddChild(nullptr, Record("a4"));
    // a4 equals a1, a2 and a3 under this rule, so it lands behind them and ahead of b1.
    EXPECT_EQ("a1,a2,a3,a4,b1,b2,c1", Captions(tree.Root()));

    // A comparator that is no order at all still ends and keeps every node.
    TNodeTree chaos;
    unsigned seed = 7;
    chaos.SetSortRule([&](const TTreeNode*, const TTreeNode*, int) {
        // Answers -1, 0 or 1 without regard to the nodes, so the same pair may be answered
        // differently twice. Unsigned arithmetic wraps without undefined behaviour, and the fixed
        // seed makes each run the same.
        seed = seed * 1103515245 + 12345;
        return static_cast<int>((seed >> 16) % 3) - 1;
    });
    chaos.BeginUpdate();
    for (int i = 0; i < 500; ++i) {
        chaos.AddChild(nullptr, Record(std::to_string(i)));
    }
    chaos.EndUpdate();
    EXPECT_EQ(500u, chaos.Root()->ChildCount());
    EXPECT_EQ(500u, chaos.TotalCount());
}

// Few children are sorted in place, many with room taken; a comparator that throws part-way
// leaves either kind of node with its children as they were.
TEST(NodeTree, AComparatorThatThrowsLeavesTheChildrenAsTheyWere) {
    for (int count : {5, 33, 300}) {
        TNodeTree tree;
        std::string added;
        // The nodes are added in falling order so that sorting needs many comparisons. Five nodes
        // already in order could be settled with four, and the fifth call, the one that throws,
        // might never come.
        for (int i = count; i > 0; --i) {
            tree.AddChild(nullptr, Record(std::to_string(i)));
            added += (added.empty() ? "" : ",") + std::to_string(i);
        }
        int calls = 0;
        // The rule is set only after the nodes are added; set earlier, it would sort each one in
        // at once and the throw would come out of AddChild.
        tree.SetSortRule([&](const TTreeNode* x, const TTreeNode* y, int) {
            if (++calls == count) {
                throw std::runtime_error("compare");
            }
            return std::stoi(x->Data()->caption.str()) - std::stoi(y->Data()->caption.str());
        });
        EXPECT_THROW(tree.Sort(tree.Root()), std::runtime_error) << count;
        EXPECT_EQ(added, Captions(tree.Root())) << count;
        EXPECT_EQ(static_cast<size_t>(count), tree.TotalCount());
        for (size_t i = 0; i < tree.Root()->ChildCount(); ++i) {
            EXPECT_EQ(i, tree.Root()->Child(i)->Index());
        }
        // The counter would now need over a million calls to reach count again, while even
        // comparing each pair of 300 nodes once takes only 44850.
        calls = -1000000;  // now it answers: the numbers in order
        tree.Sort(tree.Root());
        std::string sorted;
        for (int i = 1; i <= count; ++i) {
            sorted += (i == 1 ? "" : ",") + std::to_string(i);
        }
        EXPECT_EQ(sorted, Captions(tree.Root())) << count;
    }
}

TEST(NodeTree, TriStateChecksPropagate) {
    TNodeTree tree;
    TTreeNode* group = tree.AddChild(nullptr, Record("g"));
    TTreeNode* x = tree.AddChild(group, Record("x"));
    TTreeNode* y = tree.AddChild(group, Record("y"));
    TTreeNode* plain = tree.AddChild(group, Record("plain"));
    // The node named plain is left out, so it has no check box and must be passed over when the
    // group hands its state down.
    for (TTreeNode* n : {group, x, y}) {
        tree.SetCheckType(n, TCheckType::TriState);
    }
    tree.SetCheckState(group, TCheckState::Checked);
    EXPECT_EQ(TCheckState::Checked, x->CheckState());
    EXPECT_EQ(TCheckState::Checked, y->CheckState());
    EXPECT_EQ(TCheckState::Unchecked, plain->CheckState());
    // The change now runs upwards: with x unticked and y still ticked the group turns Mixed, and
    // once both agree it takes their common state.
    tree.SetCheckState(x, TCheckState::Unchecked);
    EXPECT_EQ(TCheckState::Mixed, group->CheckState());
    tree.SetCheckState(y, TCheckState::Unchecked);
    EXPECT_EQ(TCheckState::Unchecked, group->CheckState());
    tree.SetCheckState(plain, TCheckState::Checked);  // no box: no state
    EXPECT_EQ(TCheckState::Unchecked, plain->CheckState());
}

TEST(NodeTree, CopySwapAndMove) {
    TNodeTree tree;
    TTreeNode* a = tree.AddChild(nullptr, Record("a"));
    TTreeNode* b = tree.AddChild(nullptr, Record("b"));
    a->Data()->value = std::make_unique<TValueRecord>();
    a->Data()->value->bytes = {1, 2};
    // The value points back at its node. A copy must point at the copied node instead, or it would
    // refer into the other tree.
    a->Data()->value->owner = a;
    tree.SetDisabled(a, true);
    tree.SetFocusedNode(a);
    TNodeTree copy;
    copy.CopyFrom(tree);
    TTreeNode* ca = copy.GetFirst();
    EXPECT_TRUE(ca->Disabled());
    EXPECT_EQ(ca, copy.FocusedNode());
    EXPECT_EQ(ca, ca->Data()->value->owner);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), ca->Data()->value->bytes);
    tree.MoveNode(b, a, 0);
    EXPECT_EQ(a, b->Parent());
    tree.MoveNode(a, b, 0);  // into its own descendant: refused
    EXPECT_EQ(tree.Root(), a->Parent());
    // The copy was made before b moved under a. After the swap it therefore holds the nested
    // shape, and tree holds the two flat nodes.
    copy.SwapContents(tree);
    EXPECT_EQ("b", copy.GetFirst()->FirstChild()->Data()->caption);
    EXPECT_EQ(2u, tree.TotalCount());
    EXPECT_EQ(nullptr, tree.GetFirst()->FirstChild());
}

// Every notice as "kind caption" (the parent's caption for removals and reorders; "root" for
// the invisible root).
class TRecordingObserver : public TNodeTree::IObserver {
  public:
    std::vector<std::string> notices;

    void TreeBatchBegin() override { notices.push_back("begin"); }
    void TreeBatchEnd() override { notices.push_back("end"); }
    void TreeAboutToBeReset() override { notices.push_back("about to reset"); }
    void TreeReset() override { notices.push_back("reset"); }
    void NodeInserted(TTreeNode* node) override { notices.push_back("insert " + Name(node)); }
    void NodesAboutToBeRemoved(TTreeNode* parent, size_t first, size_t last) override {
        // The nodes still exist while this is told.
        notices.push_back("remove " + Name(parent) + " " + Name(parent->Child(first)) + ".." +
                          Name(parent->Child(last)));
    }
    void NodeMoved(TTreeNode* node, TTreeNode* oldParent, size_t oldIndex) override {
        notices.push_back("move " + Name(node) + " from " + Name(oldParent) + " " +
                          std::to_string(oldIndex));
    }
    // Captions runs while the notice is being told, so the children must already stand in their
    // new order with correct indexes at that moment.
    void ChildrenReordered(TTreeNode* parent) override {
        notices.push_back("reorder " + Name(parent) + " " + Captions(parent));
    }
    void NodeChanged(TTreeNode* node) override { notices.push_back("change " + Name(node)); }

  private:
    // The invisible root carries no record, so a null Data() stands for it.
    static std::string Name(const TTreeNode* node) {
        return node->Data() ? node->Data()->caption.str() : "root";
    }
};

TEST(NodeTreeNotices, EachChangeIsToldOnceAndInOrder) {
    TNodeTree tree;
    TRecordingObserver seen;
    tree.SetObserver(&seen);
    TTreeNode* a = tree.AddChild(nullptr, Record("a"));
    TTreeNode* b = tree.AddChild(nullptr, Record("b"));
    TTreeNode* a1 = tree.AddChild(a, Record("a1"));
    TTreeNode* a2 = tree.AddChild(a, Record("a2"));
    tree.SetVisible(a1, false);
    tree.SetVisible(a1, false);  // no change, no notice
    tree.SetDisabled(a2, true);
    // Writing to the record directly tells nobody; the NodeChanged call after it is what raises
    // the notice.
    a2->Data()->caption = "a2'";
    tree.NodeChanged(a2);
    // The old index is 1 because a1 at index 0 still counts, hidden or not.
    tree.MoveNode(a2, b, 0);
    tree.DeleteNode(a1);
    tree.DeleteChildren(b);
    tree.DeleteChildren(b);  // nothing left: no notice
    EXPECT_EQ(seen.notices, (std::vector<std::string>{
                                "insert a", "insert b", "insert a1", "insert a2", "change a1",
                                "change a2", "change a2'", "move a2' from a 1",
                                "remove a a1..a1", "remove b a2'..a2'"}));
}

TEST(NodeTreeNotices, ChecksTellEveryNodeTheyChange) {
    TNodeTree tree;
    TTreeNode* group = tree.AddChild(nullptr, Record("g"));
    TTreeNode* x = tree.AddChild(group, Record("x"));
    TTreeNode* y = tree.AddChild(group, Record("y"));
    for (TTreeNode* node : {group, x, y}) {
        tree.SetCheckType(node, TCheckType::TriState);
    }
    // Attached only now, so that building the tree and giving the boxes leave no notices in the
    // list.
    TRecordingObserver seen;
    tree.SetObserver(&seen);
    tree.SetCheckState(x, TCheckState::Checked);
    // x is already ticked and gets no second notice; only the group, going from Mixed to Checked,
    // and y change.
    tree.SetCheckState(group, TCheckState::Checked);
    tree.SetCheckType(y, TCheckType::None);  // unticked and boxless: the group is all ticked
    EXPECT_EQ(seen.notices, (std::vector<std::string>{"change x", "change g", "change g",
                                                      "change y", "change y"}));
}

TEST(NodeTreeNotices, BatchesResetsAndSorts) {
    TNodeTree tree;
    tree.SetSortRule([](const TTreeNode* l, const TTreeNode* r, int) {
        return l->Data()->caption.view().compare(r->Data()->caption);
    });
    TRecordingObserver seen;
    tree.SetObserver(&seen);
    // The updates nest: only the outermost pair tells "begin" and "end", and the sort it held back
    // is told just before "end".
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.AddChild(nullptr, Record("c"));
    tree.AddChild(nullptr, Record("a"));
    tree.EndUpdate();
    tree.EndUpdate();
    // Outside a batch each addition sorts at once.
    tree.AddChild(nullptr, Record("b"));
    tree.Clear();
    TNodeTree other;
    other.AddChild(nullptr, Record("z"));
    // Clearing, copying in and swapping each tell one pair of reset notices and nothing about
    // single nodes.
    tree.CopyFrom(other);
    tree.SwapContents(other);
    EXPECT_EQ(seen.notices, (std::vector<std::string>{
                                "begin", "insert c", "insert a", "reorder root a,c", "end",
                                "insert b", "reorder root a,b,c", "about to reset", "reset",
                                "about to reset", "reset", "about to reset", "reset"}));
}

TEST(TextFold, FixedCaseFold) {
    struct Row {
        const char* a;
        const char* b;
        // The exact result is compared, so the function must return -1, 0 or 1 and not just a
        // value of the right sign.
        int result;
    } rows[] = {
        {"альфа", "Бета", -1}, {"Бета", "альфа", 1}, {"ПРИВЕТ", "привет", 0}, {"Tag", "TAG", 0},
        {"ель", "ёж", -1},     {"ёж", "жук", -1},    {"a", "ab", -1},         {"", "", 0},
        // Plain and other characters side by side: letters fold, other signs keep their order.
        {"Card 0010", "card 0009", 1}, {"[", "a", -1}, {"_", "A", -1}, {"z", "Ж", -1},
        {"Z", "\x7F", -1}, {"Card Б", "CARD а", 1}, {"x\xD0", "x\xD0\x90", 1},
    };
    for (const Row& row : rows) {
        // The rows for "[" and "_" show that letters fold to lower case: "_" is 5F, below "a" at
        // 61 but above "A" at 41. The letter ё must sort between е and ж although its code point
        // lies after я. A sequence cut short, as in the last row, sorts after the whole one.
        EXPECT_EQ(row.result, CompareTextNoCase(row.a, row.b)) << row.a << " " << row.b;
    }
    EXPECT_TRUE(IsValidUtf8("Настройка"));
    // CD announces a two-byte sequence, but E0 cannot continue one.
    EXPECT_FALSE(IsValidUtf8("\xCD\xE0\xF1"));  // 1251 bytes
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong
}

}  // namespace
