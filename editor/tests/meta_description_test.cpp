/*
 * Loads the description that describes the description format itself and checks the tree the form
 * builds from it. SetUp loads it anew for each test, and the helpers look up the root and its
 * three parts by tag. The tests go from counts through single values and flags to a dump of the
 * whole tree. The last one encodes the tree, loads the bytes back as an ordinary parameter
 * description and expects the same answers.
 */
#include "editor/model/meta_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/tlv_defs.h"
#include "editor/tests/support/model_fixture.h"

namespace {

class MetaDescription : public TModelFixture {
  protected:
    void SetUp() override { form.LoadDescription(TDocumentMode::Description); }

    TTreeNode* Root() {
        return form.FindChildByTag(&form.vstStrucTree, nullptr, kTagDescriptionRoot);
    }
    TTreeNode* Part(uint32_t tag) { return form.FindChildByTag(&form.vstStrucTree, Root(), tag); }

    // Counts the nodes with this tag at any depth below the given one, which is not counted
    // itself.
    static size_t CountTag(const TNodeTree& tree, TTreeNode* under, uint32_t tag) {
        size_t count = 0;
        for (TTreeNode* node = under->FirstChild(); node && node != under->NextSibling();
             node = tree.GetNext(node)) {
            // GetNext walks the whole tree depth first. When the starting node is the last among
            // its siblings there is no next sibling to stop at, and the walk would run on into a
            // neighbour of its parent; a level no deeper than the start shows that the subtree is
            // over.
            if (tree.GetNodeLevel(node) <= tree.GetNodeLevel(under)) {
                break;
            }
            count += node->Data()->tag == tag ? 1 : 0;
        }
        return count;
    }

    // Writes one line per node, indented by two spaces a level: the text of column 0, the value
    // text, the value bytes in hex and the flags. Any change of this layout makes the stored
    // golden file differ.
    std::string GoldenDump() {
        std::string out;
        for (TTreeNode* node = form.vstStrucTree.GetFirst(); node;
             node = form.vstStrucTree.GetNext(node)) {
            const TvstNodeData& data = *node->Data();
            char flags[8];
            std::snprintf(flags, sizeof flags, "%04X", data.flags);
            // A node without a value prints "none", while one with an empty value prints nothing
            // there, so the dump tells the two apart.
            out += std::string(2 * static_cast<size_t>(form.vstStrucTree.GetNodeLevel(node)), ' ') +
                   form.vstStrucTreeGetText(node, 0) + " | " + data.valueText + " | " +
                   (data.value ? ToHex(data.value->bytes) : "none") + " | " + flags + "\n";
        }
        return out;
    }
};

TEST_F(MetaDescription, TextHas140Lines) {
    // The first and last lines are compared as well, so lines lost at either end are noticed even
    // if the count happens to fit.
    EXPECT_EQ(140u, MetaDescriptionLines().size());
    EXPECT_EQ("[DF8001]", MetaDescriptionLines().front());
    EXPECT_EQ("Case15=IDENTITY", MetaDescriptionLines().back());
}

TEST_F(MetaDescription, LoadsAsDescriptionEditing) {
    EXPECT_EQ(TDocumentMode::Description, form.DocumentMode);
    EXPECT_EQ(1, form.StructureLoaded);
    // RootData points at the data structure part, not at the description's root; the flag tests
    // below start their walks from it.
    ASSERT_NE(nullptr, form.RootData.element);
    EXPECT_EQ(kTagDataStructure, form.RootData.element->Data()->tag);
    EXPECT_EQ("Структура", Root()->Data()->caption);
    std::vector<uint32_t> order;
    for (TTreeNode* node = Root()->FirstChild(); node; node = node->NextSibling()) {
        order.push_back(node->Data()->tag);
    }
    // The order matters here, not just the presence: type definitions, tag definitions, then the
    // data structure.
    EXPECT_EQ((std::vector<uint32_t>{kTagTypeDefinitions, kTagTagDefinitions, kTagDataStructure}),
              order);
}

TEST_F(MetaDescription, Counts) {
    EXPECT_EQ(19u, Part(kTagTagDefinitions)->ChildCount());
    TTreeNode* types = Part(kTagTypeDefinitions);
    ASSERT_EQ(4u, types->ChildCount());
    // The arrays run in parallel, one entry per type in tree order. The third type, for example,
    // is Variant03 with 4 cases, identifier DFFF03 and a shortest length of 1.
    size_t cases[] = {5, 7, 4, 16};
    const char* names[] = {"Variant01", "Variant02", "Variant03", "Bitmask01"};
    uint16_t lengths[] = {4, 1, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
        TTreeNode* type = types->Child(i);
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(names[i], type->Data()->caption);
        EXPECT_EQ(cases[i], CountTag(form.vstStrucTree, type, kTagVariantCase));
        EXPECT_EQ(ToHex(U32(0xDFFF01 + static_cast<uint32_t>(i))),
                  ToHex(form.FindChildByTag(&form.vstStrucTree, type, kTagIdentifier)
                            ->Data()
                            ->value->bytes));
        EXPECT_EQ(ToHex(U16(lengths[i])),
                  ToHex(form.FindChildByTag(&form.vstStrucTree, type, kTagMinLength)
                            ->Data()
                            ->value->bytes));
    }
    // Data elements nest, so the 33 are counted at all depths and not among the direct children
    // only.
    EXPECT_EQ(33u, CountTag(form.vstStrucTree, Part(kTagDataStructure), kTagDataElement));
}

TEST_F(MetaDescription, Values) {
    TTreeNode* tags = Part(kTagTagDefinitions);
    TTreeNode* identifier =
        form.FindDefinition(&form.vstStrucTree, tags, kTagIdentifier, kTagElementDefinition);
    ASSERT_NE(nullptr, identifier);
    EXPECT_EQ("Идентификатор", identifier->Data()->caption);
    TTreeNode* id = form.FindChildByTag(&form.vstStrucTree, identifier, kTagIdentifier);
    // The tag DF8001 is kept as a four-byte number with its low byte first: 01 80 DF 00.
    EXPECT_EQ("0180DF00", ToHex(id->Data()->value->bytes));
    EXPECT_EQ("Идентификатор", id->Data()->caption);
    TTreeNode* name = form.FindChildByTag(&form.vstStrucTree, identifier, kTagName);
    // The stored name is in code page 866, one byte a letter, so the 13 letters take 13 bytes; the
    // caption compared above is the same word in UTF-8.
    EXPECT_EQ("88A4A5ADE2A8E4A8AAA0E2AEE0", ToHex(name->Data()->value->bytes));
    // Variant01's WORD case is widened to the 4-byte element.
    TTreeNode* variant01 = Part(kTagTypeDefinitions)->FirstChild();
    TTreeNode* word = nullptr;
    for (TTreeNode* node = variant01->FirstChild(); node; node = node->NextSibling()) {
        if (node->Data()->tag == kTagVariantCase && node->Data()->caption == "WORD") {
            word = node;
        }
    }
    ASSERT_NE(nullptr, word);
    EXPECT_EQ(
        "03000000",
        ToHex(
            form.FindChildByTag(&form.vstStrucTree, word, kTagVariantValue)->Data()->value->bytes));
    // Bitmask01 comes from [BitMask01]: 16 cases with no gap, empty ones included.
    TTreeNode* bitmask = Part(kTagTypeDefinitions)->Child(3);
    // Child counts all children, and a type holds its identifier and shortest length besides its
    // cases, so position 5 need not be case 5.
    EXPECT_EQ("", bitmask->Child(5)->Data()->caption);
    EXPECT_EQ("INVISIBLE", bitmask->Child(10)->Data()->caption);
    EXPECT_EQ("IDENTITY", bitmask->LastChild()->Data()->caption);
    EXPECT_EQ("0F00",
              ToHex(form.FindChildByTag(&form.vstStrucTree, bitmask->LastChild(), kTagVariantValue)
                        ->Data()
                        ->value->bytes));
}

TEST_F(MetaDescription, ElementFlags) {
    // Each path lists the tags to follow from RootData.element down to one element, whose flags
    // and text are then compared.
    struct Row {
        std::vector<uint32_t> path;
        uint16_t flags;
        const char* text;
    } rows[] = {
        {{kTagDescriptionRoot}, 0x0000, "[FF8001] "},
        {{kTagDescriptionRoot, kTagTagDefinitions, kTagElementDefinition},
         0x0800,
         "[FF8005] MULTIPLE"},
        {{kTagDescriptionRoot, kTagTagDefinitions, kTagElementDefinition, kTagIdentifier},
         0x0700,
         "[DF8001] IDENTITY; CAPTION; REQUIRED"},
        {{kTagDescriptionRoot, kTagTagDefinitions, kTagElementDefinition, kTagName},
         0x0600,
         "[DF8002] CAPTION; REQUIRED"},
        {{kTagDescriptionRoot, kTagTagDefinitions, kTagElementDefinition, kTagDataType},
         0x0400,
         "[DF8003] REQUIRED"},
        {{kTagDescriptionRoot, kTagTypeDefinitions, kTagElementDefinition, kTagMaxValue},
         0x0000,
         "[DF8009] "},
        {{kTagDescriptionRoot, kTagTypeDefinitions, kTagElementDefinition, kTagVariantCase,
          kTagVariantValue},
         0x0500,
         "[DF800C] IDENTITY; REQUIRED"},
        {{kTagDescriptionRoot, kTagDataStructure, kTagDataElement, kTagIdentifier},
         0x0700,
         "[DF8001] IDENTITY; CAPTION; REQUIRED"},
        {{kTagDescriptionRoot, kTagDataStructure, kTagDataElement, kTagAccessFlags},
         0x0000,
         "[DF800A] "},
    };
    for (const Row& row : rows) {
        TTreeNode* element = form.RootData.element;
        for (uint32_t id : row.path) {
            // Each step searches from the element found by the step before, so the same tag can be
            // reached in different places. The identifier, for one, is checked under both a tag
            // definition and a data element.
            element = form.FindDefinition(&form.vstStrucTree, element, id, kTagDataElement);
        }
        ASSERT_NE(nullptr, element) << row.text;
        EXPECT_EQ(row.flags, element->Data()->flags) << row.text;
        // The flags stored in the node and those worked out by GetElementFlags must agree, as
        // other code may ask for either.
        EXPECT_EQ(row.flags, form.GetElementFlags(element)) << row.text;
        EXPECT_EQ(row.text, element->Data()->valueText);
    }
    // The names come from the lowest bit up: 0x0100 is IDENTITY, 0x0200 CAPTION and 0x0400
    // REQUIRED, which add up to 0x0700.
    EXPECT_EQ("IDENTITY; CAPTION; REQUIRED", TKorvelForm::FlagsToText(0x0700));
    EXPECT_EQ("", TKorvelForm::FlagsToText(0));
}

TEST_F(MetaDescription, GoldenDump) {
    std::string golden = std::string(TEST_SOURCE_DIR) + "/data/meta_description.golden";
    std::string dump = GoldenDump();
    // With UPDATE_GOLDEN set, the file is rewritten and then read back below, so that run passes
    // whatever the tree looks like. The new file has to be compared with the old one by eye.
    if (std::getenv("UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << dump;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), dump);
}

TEST_F(MetaDescription, EncodedAndReloadedAnswersTheSame) {
    // What the description itself gives: the value editor's hooks would add the named types of
    // whatever document is open.
    form.EditForm.OnGetNamedValues = nullptr;
    form.EditForm.OnAdjustSettings = nullptr;
    // Every tag the meta-description defines, with its value settings.
    auto settings = [&](uint32_t tag) {
        TValueRecord item;
        item.tag = tag;
        form.EditForm.SetItem(&item, nullptr, true);
        const ValueSettings& s = form.EditForm.Settings;
        std::ostringstream out;
        out << form.EditForm.NameText << " " << s.DataType << " " << int(s.Format) << " "
            << int(s.EditMode) << " " << s.ElementLength << " " << s.MinLength << " " << s.MaxLength
            << " " << s.MinValue << " " << s.MaxValue << " lines " << form.EditForm.Lines.size();
        for (const TValueLine& line : form.EditForm.Lines) {
            out << " " << line.text << "=" << (line.value ? ToHex(*line.value) : "none");
        }
        return out.str();
    };
    std::vector<uint32_t> tags;
    for (TTreeNode* d = Part(kTagTagDefinitions)->FirstChild(); d; d = d->NextSibling()) {
        // Puts the tag together from the three low bytes, low byte first: 01, 80 and DF give
        // DF8001. The fourth byte is not used.
        tags.push_back(
            form.FindChildByTag(&form.vstStrucTree, d, kTagIdentifier)->Data()->value->bytes[0] |
            form.FindChildByTag(&form.vstStrucTree, d, kTagIdentifier)->Data()->value->bytes[1]
                << 8 |
            form.FindChildByTag(&form.vstStrucTree, d, kTagIdentifier)->Data()->value->bytes[2]
                << 16);
    }
    std::vector<std::string> before;
    for (uint32_t tag : tags) {
        // A constructed tag holds other elements and has no value of its own to edit, so it is
        // skipped, here and after the reload alike.
        if (!TlvIsConstructed(tag)) {
            before.push_back(settings(tag));
        }
    }
    std::vector<uint8_t> encoded;
    // Disabled nodes are encoded too, so the reloaded description gets the whole tree.
    form.EncodeSubtree(&form.vstStrucTree, encoded, form.vstStrucTree.GetFirst(),
                       TDisabledNodes::Included);
    ASSERT_FALSE(encoded.empty());

    // Everything taken from the first tree, the tag list, the answers and the bytes, must be
    // collected by now, because this load replaces the description that the answers come from.
    LoadParameterDescription(encoded);
    EXPECT_EQ(TDocumentMode::Parameters, form.DocumentMode);
    EXPECT_EQ(1, form.StructureLoaded);
    std::vector<std::string> after;
    for (uint32_t tag : tags) {
        if (!TlvIsConstructed(tag)) {
            after.push_back(settings(tag));
        }
    }
    // Both lists follow the same tag order, so equal positions belong to the same tag.
    EXPECT_EQ(before, after);
    // The reloaded element tree carries the same flags.
    TTreeNode* element = form.FindDefinition(&form.vstStrucTree, form.RootData.element,
                                             kTagDescriptionRoot, kTagDataElement);
    element = form.FindDefinition(&form.vstStrucTree, element, kTagTagDefinitions, kTagDataElement);
    element =
        form.FindDefinition(&form.vstStrucTree, element, kTagElementDefinition, kTagDataElement);
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(0x0800, form.GetElementFlags(element));
    EXPECT_EQ(0x0700, form.GetElementFlags(form.FindDefinition(&form.vstStrucTree, element,
                                                               kTagIdentifier, kTagDataElement)));
}

}  // namespace
