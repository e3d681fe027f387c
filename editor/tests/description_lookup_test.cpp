// The indexed lookups answer exactly as a walk over the children in order: every parent of the
// bundled sample description and of the sample changed by edits the index must follow, with
// every tag of its children, every identifier found and some that are not there. The element
// rules kept per description state (child flags, caption parts) answer as their walks too.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "core/code_page.h"
#include "core/tlv_defs.h"
#include "editor/model/node_value.h"
#include "editor/tests/support/model_fixture.h"

namespace {

// The rules as a plain walk: the first child with the tag; the first such child whose first
// DF8001 child holds exactly four bytes that read as the identifier.
TTreeNode* WalkChild(TTreeNode* parent, uint32_t tag) {
    // Children without a record are passed over, and the parent itself must not be null. Order
    // decides: of two children with the same tag the earlier one is returned.
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        if (NodeTag(parent->Child(i)) == tag && parent->Child(i)->Data()) {
            return parent->Child(i);
        }
    }
    return nullptr;
}

TTreeNode* WalkDefinition(TTreeNode* parent, uint32_t id, uint32_t tag) {
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        TTreeNode* child = parent->Child(i);
        if (NodeTag(child) != tag) {
            continue;
        }
        const TValueBytes* identifier = NodeBytes(WalkChild(child, kTagIdentifier));
        // Width is checked before value: 01 81 DF 00 is the identifier 0xDF8101, but without its
        // last byte it names nothing. A child that fails either check does not end the search, so
        // a later one can still match.
        if (identifier && identifier->size() == 4 && ReadLittleEndian(*identifier, 4) == id) {
            return child;
        }
    }
    return nullptr;
}

// Tells an element without flags from one whose flags are zero: in the first case it returns false
// and leaves the output untouched.
bool WalkAccessFlags(TTreeNode* element, uint16_t& flags) {
    const TValueBytes* value = NodeBytes(WalkChild(element, kTagAccessFlags));
    if (value) {
        flags = static_cast<uint16_t>(ReadLittleEndian(*value, 2));
    }
    return value != nullptr;
}

uint16_t WalkChildFlags(TTreeNode* element) {
    uint16_t acc = 0x00FF;
    bool found = false;
    for (size_t i = 0; i < element->ChildCount(); ++i) {
        uint16_t flags = 0;
        if (NodeTag(element->Child(i)) == kTagDataElement &&
            WalkAccessFlags(element->Child(i), flags)) {
            found = true;
            // Each child narrows the result with AND and then adds its own nested result with OR,
            // so order matters. Take A with flags 0, and B with flags 0 holding a child of 4. A
            // then B gives FF & 0 = 0, then (0 & 0) | 4 = 4; B then A gives 4, then 4 & 0 = 0.
            acc = static_cast<uint16_t>((acc & flags) | WalkChildFlags(element->Child(i)));
        }
    }
    // With no element counted the starting value FF would claim every low flag, hence the zero.
    // Only the low byte takes part: a lone child with 0x0800 gives 0.
    return found ? static_cast<uint16_t>(acc & 0xFF) : 0;
}

// Unlike WalkChildFlags it looks at direct children only and keeps all sixteen bits, so a child
// with 0x0800 does count here.
uint16_t WalkAnyChildFlags(TTreeNode* element) {
    uint16_t any = 0;
    for (size_t i = 0; i < element->ChildCount(); ++i) {
        uint16_t flags = 0;
        if (NodeTag(element->Child(i)) == kTagDataElement &&
            WalkAccessFlags(element->Child(i), flags)) {
            any |= flags;
        }
    }
    return any;
}

std::vector<uint32_t> WalkCaptionParts(TTreeNode* element) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < element->ChildCount(); ++i) {
        TTreeNode* part = element->Child(i);
        if (NodeTag(part) == kTagDataElement && (part->Data()->flags & kFlagCaption) != 0) {
            if (const TValueBytes* id = NodeBytes(WalkChild(part, kTagIdentifier))) {
                ids.push_back(ReadLittleEndian(*id, 4));
            }
        }
    }
    return ids;
}

struct TLookupRow {
    const char* name;
    // Edits the loaded description through its tree, after the indexes were built.
    void (*edit)(TNodeTree& tree);
};

// GoogleTest finds this by overload lookup and uses it to print a failing parameter; otherwise it
// would dump the raw bytes of the row, which are just two pointers.
void PrintTo(const TLookupRow& row, std::ostream* out) {
    *out << row.name;
}

TTreeNode* Definitions(TNodeTree& tree) {
    return WalkChild(WalkChild(tree.Root(), kTagDescriptionRoot), kTagTagDefinitions);
}

TTreeNode* Identifier(TTreeNode* definition) {
    return WalkChild(definition, kTagIdentifier);
}

// The bytes are written straight into the record, which the tree cannot notice, so NodeChanged
// must follow the write for the indexes to catch up. The width is free, which lets a row store an
// invalid identifier.
void SetIdentifier(TNodeTree& tree, TTreeNode* definition, std::vector<uint8_t> bytes) {
    Identifier(definition)->Data()->value->bytes = std::move(bytes);
    tree.NodeChanged(Identifier(definition));
}

// Copies only the identifier, which is all a lookup compares besides the tag; a definition without
// one gives a copy with an empty identifier.
TTreeNode* CopyDefinition(TNodeTree& tree, TTreeNode* parent, TTreeNode* definition) {
    TTreeNode* copy =
        AddValueNode(&tree, parent, kTagElementDefinition, "copy", "", {});
    AddValueNode(&tree, copy, kTagIdentifier, "", "", NodeBytes(Identifier(definition))
                                                         ? NodeBytes(Identifier(definition))->ToVector()
                                                         : std::vector<uint8_t>{});
    return copy;
}

const TLookupRow kRows[] = {
    {.name = "Sample", .edit = [](TNodeTree&) {}},
    {.name = "DuplicateAddedThenFirstDeleted",
     .edit =
         [](TNodeTree& tree) {
             TTreeNode* definitions = Definitions(tree);
             TTreeNode* first = definitions->Child(2);
             // The copy must be made first, as it reads the identifier of the node deleted next.
             // The answer then has to pass from the deleted first match to the copy.
             CopyDefinition(tree, definitions, first);
             tree.DeleteNode(first);
         }},
    {.name = "DefinitionsMoved",
     .edit =
         [](TNodeTree& tree) {
             TTreeNode* definitions = Definitions(tree);
             tree.MoveNode(definitions->LastChild(), definitions, 0);
             // This definition leaves the set and becomes the first child of the parent, pushing
             // the definitions container itself one place down.
             tree.MoveNode(definitions->Child(5), definitions->Parent(), 0);
             // One definition loses its identifier and the next gets a second one in front, which
             // takes over from its own as the deciding one. Positions count after the two moves
             // above.
             tree.MoveNode(Identifier(definitions->Child(3)), definitions->Child(4), 0);
         }},
    {.name = "IdentifiersEditedInPlace",
     .edit =
         [](TNodeTree& tree) {
             TTreeNode* definitions = Definitions(tree);
             SetIdentifier(tree, definitions->Child(1), LittleEndianBytes(0xDF8199, 4));
             SetIdentifier(tree, definitions->Child(2), {0x01, 0x81, 0xDF});  // three bytes
             // Now two definitions share an identifier, and the earlier one, child 3, has to win
             // over child 6.
             SetIdentifier(tree, definitions->Child(3),
                           NodeBytes(Identifier(definitions->Child(6)))->ToVector());
         }},
    {.name = "SecondIdentifierDoesNotCount",
     .edit =
         [](TNodeTree& tree) {
             TTreeNode* definitions = Definitions(tree);
             TTreeNode* definition = definitions->Child(4);
             AddValueNode(&tree, definition, kTagIdentifier, "", "", LittleEndianBytes(0x42, 4));
             // Moved to the front, 0x42 becomes the first identifier: the definition answers to it
             // and no longer to its old one.
             tree.MoveNode(definition->LastChild(), definition, 0);
         }},
    {.name = "ChildrenDeletedAndTagChanged",
     .edit =
         [](TNodeTree& tree) {
             TTreeNode* definitions = Definitions(tree);
             tree.DeleteChildren(definitions->Child(7));
             definitions->Child(8)->Data()->tag = kTagDataElement;
             tree.NodeChanged(definitions->Child(8));
         }},
    {.name = "ElementFlagsEdited",
     .edit =
         [](TNodeTree& tree) {
             TTreeNode* structure =
                 WalkChild(WalkChild(tree.Root(), kTagDescriptionRoot), kTagDataStructure);
             for (TTreeNode* node = structure; node; node = tree.GetNext(node)) {
                 TTreeNode* flags = WalkChild(node, kTagAccessFlags);
                 // An element inside an element: its parent's rules read its flags.
                 if (flags && NodeBytes(flags) && NodeTag(node->Parent()) == kTagDataElement) {
                     flags->Data()->value->bytes = LittleEndianBytes(kFlagCaption | 0x05, 2);
                     tree.NodeChanged(flags);
                     break;
                 }
             }
         }},
    {.name = "DefinitionsSorted",
     .edit =
         [](TNodeTree& tree) {
             tree.SetSortRule([](const TTreeNode* a, const TTreeNode* b, int) {
                 // The higher index compares as lower, which reverses the definitions; where
                 // identifiers repeat, a different definition is now the first match.
                 return a->Index() > b->Index() ? -1 : a->Index() < b->Index() ? 1 : 0;
             });
             tree.Sort(Definitions(tree));
             tree.SetSortRule({});
         }},
};

class DescriptionLookup : public TModelFixture, public ::testing::WithParamInterface<TLookupRow> {
  protected:
    void SetUp() override {
        std::ifstream xml(PROJECT_SOURCE_DIR "/samples/build-sources/korvel_description.xml",
                          std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(xml)),
                               std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        const std::string path = TempPath("description.xml");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // ReadDocumentFile opens it.
        std::ofstream(path, std::ios::binary) << Utf8ToCp1251(text);
        MemoryStream stream;
        ASSERT_EQ(TDocumentKind::Description, form.ReadDocumentFile(path, stream));
        form.LoadStructure(&form.vstStrucTree, stream.Bytes());
        // The edits address definitions by fixed positions up to 8, so a sample with too few of
        // them would break the rows.
        ASSERT_GE(Definitions(form.vstStrucTree)->ChildCount(), 20u);
    }

    // Every (parent, id, tag) of the tree, answered both ways; the number of questions.
    size_t CompareAll() {
        TNodeTree& tree = form.vstStrucTree;
        std::set<uint32_t> ids{0, 0xFFFFFFFF};
        for (TTreeNode* node = tree.GetFirst(); node; node = tree.GetNext(node)) {
            if (NodeTag(node) == kTagIdentifier && NodeBytes(node)) {
                ids.insert(ReadLittleEndian(*NodeBytes(node), 4));
            }
        }
        size_t questions = 0;
        for (TTreeNode* parent = tree.Root(); parent; parent = tree.GetNext(parent)) {
            // A tag expected under no parent, so that each one is also asked for something absent.
            std::set<uint32_t> tags{0xDF7F7F};
            for (size_t i = 0; i < parent->ChildCount(); ++i) {
                tags.insert(NodeTag(parent->Child(i)));
            }
            for (uint32_t tag : tags) {
                // FindChildByTag takes null for the top level, while FindDefinition below is given
                // the root node itself.
                EXPECT_EQ(WalkChild(parent, tag),
                          form.FindChildByTag(&tree, parent == tree.Root() ? nullptr : parent,
                                              tag))
                    << std::hex << "tag " << tag << " under " << NodeTag(parent);
                for (uint32_t id : ids) {
                    EXPECT_EQ(WalkDefinition(parent, id, tag),
                              form.FindDefinition(&tree, parent, id, tag))
                        << std::hex << "id " << id << " tag " << tag << " under "
                        << NodeTag(parent);
                    ++questions;
                }
            }
            if (NodeTag(parent) == kTagDataElement) {
                EXPECT_EQ(WalkChildFlags(parent), form.GetChildFlags(parent));
                EXPECT_EQ(WalkCaptionParts(parent), form.CaptionParts(parent));
                // Tries all sixteen bits: after 0x8000 the shift gives 0x10000, which the cast
                // cuts to 0 and so ends the loop.
                for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1)) {
                    EXPECT_EQ((WalkAnyChildFlags(parent) & bit) != 0,
                              form.HasChildFlag(parent, bit));
                }
            }
        }
        return questions;
    }
};

TEST_P(DescriptionLookup, IndexAnswersAsTheWalk) {
    const size_t before = CompareAll();  // builds the indexes the edit must keep in step
    GetParam().edit(form.vstStrucTree);
    const size_t after = CompareAll();
    // Guards against a run that passes because it compared next to nothing.
    EXPECT_GT(before, 1000u);
    EXPECT_GT(after, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, DescriptionLookup, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
