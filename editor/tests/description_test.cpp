// The description object on trees of its own, without a main window: its lookups follow the
// owner's structure-tree pointer, so what it kept of one tree never answers for another.
#include "editor/model/description.h"

#include <gtest/gtest.h>

#include "core/tlv_defs.h"
#include "editor/model/node_value.h"

namespace {

constexpr uint32_t kTag = 0xDF8101;

// FF8001 { FF8002 { FF8005 { DF8001 kTag, DF8003 type } }, FF8003 {},
//          FF8004 { FF8007 { DF8001 FF8101, DF800A groupFlags,
//                            FF8007 { DF8001 kTag, DF800A itemFlags } } } }
struct TDescriptionTree {
    TNodeTree tree;
    TTreeNode* definition = nullptr;
    TTreeNode* group = nullptr;

    TDescriptionTree(uint32_t type, uint16_t groupFlags, uint16_t itemFlags) {
        TTreeNode* root = AddValueNode(&tree, nullptr, kTagDescriptionRoot, "", "");
        TTreeNode* tags = AddValueNode(&tree, root, kTagTagDefinitions, "", "");
        AddValueNode(&tree, root, kTagTypeDefinitions, "", "");
        TTreeNode* structure = AddValueNode(&tree, root, kTagDataStructure, "", "");
        definition = AddValueNode(&tree, tags, kTagElementDefinition, "", "");
        AddValueNode(&tree, definition, kTagIdentifier, "", "", LittleEndianBytes(kTag, 4));
        AddValueNode(&tree, definition, kTagDataType, "", "", LittleEndianBytes(type, 4));
        group = AddElement(structure, 0xFF8101, groupFlags);
        AddElement(group, kTag, itemFlags);
    }
    TTreeNode* AddElement(TTreeNode* parent, uint32_t id, uint16_t flags) {
        TTreeNode* element = AddValueNode(&tree, parent, kTagDataElement, "", "");
        AddValueNode(&tree, element, kTagIdentifier, "", "", LittleEndianBytes(id, 4));
        AddValueNode(&tree, element, kTagAccessFlags, "", "", LittleEndianBytes(flags, 2));
        return element;
    }
};

TEST(Description, FollowsTheOwnersStructureTree) {
    TDescriptionTree first(kTypeByte, 0x0000, kFlagDisableEdit);
    TDescriptionTree second(kTypeWord, 0x0000, kFlagInvisible | kFlagIdentity);
    TNodeTree* structure = &first.tree;
    const TDescription description(structure);

    EXPECT_EQ(first.definition, description.FindTypeDefinition(kTag));
    EXPECT_EQ(first.definition, description.FindTagDefinition(kTag));
    EXPECT_EQ(kFlagDisableEdit, description.GetChildFlags(first.group));
    EXPECT_FALSE(description.HasChildFlag(first.group, kFlagIdentity));

    // As while a description file loads: the owner points at another tree for a while.
    structure = &second.tree;
    EXPECT_EQ(&second.tree, description.StructureTree());
    EXPECT_EQ(second.definition, description.FindTypeDefinition(kTag));
    EXPECT_EQ(second.definition, description.FindTagDefinition(kTag));
    EXPECT_EQ(kFlagInvisible, description.GetChildFlags(second.group));
    EXPECT_TRUE(description.HasChildFlag(second.group, kFlagIdentity));

    structure = &first.tree;
    EXPECT_EQ(first.definition, description.FindTypeDefinition(kTag));
    EXPECT_FALSE(description.HasChildFlag(first.group, kFlagIdentity));

    // Without a structure tree nothing is found, and an element is still read on its own.
    structure = nullptr;
    EXPECT_EQ(nullptr, description.FindTypeDefinition(kTag));
    EXPECT_EQ(nullptr, description.FindTagDefinition(kTag));
    EXPECT_EQ(kFlagDisableEdit, description.GetChildFlags(first.group));
}

}  // namespace
