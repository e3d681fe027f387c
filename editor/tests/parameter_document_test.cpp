/*
 * Tests how a parameter document is loaded from TLV bytes, merged, edited and saved again, under a
 * description that says which tags exist, how they are grouped and which children identify an
 * item. Most tests build a stream with Tlv, Cat and Card, pass it to LoadParameters, and then look
 * at the tree in form.vstTagTree or compare the bytes from SaveParameters. ParameterDocument loads
 * a common description before each test, while the DocumentShapes tests load one of their own
 * first, since parameters are read by the description in force. CardMerge checks merging against a
 * simple model of the rule, written with plain vectors. Saving an empty document asks the user, so
 * such tests queue an answer beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <tuple>

#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/model/node_value.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/model_fixture.h"
#include "editor/model/text_fold.h"

namespace {

// A tag is its encoded bytes read as one number. Bit 20 of the first byte marks an item that holds
// other items, so the FF tags are containers and the DF tags hold plain values.
constexpr uint32_t kName = 0xDF8101;
constexpr uint32_t kTimeout = 0xDF8102;
constexpr uint32_t kPercent = 0xDF8103;
constexpr uint32_t kCard = 0xFF8110;
constexpr uint32_t kCardNumber = 0xDF8111;
constexpr uint32_t kCardKind = 0xDF8112;
constexpr uint32_t kCardTitle = 0xDF8113;
constexpr uint32_t kCardLimit = 0xDF8114;
constexpr uint32_t kKey = 0xFF8120;
constexpr uint32_t kKeyIndex = 0xDF8121;
constexpr uint32_t kKeyValue = 0xDF8122;
constexpr uint32_t kSetting = 0xFF8130;
constexpr uint32_t kSettingMode = 0xDF8131;

// An empty title leaves the title item out altogether instead of writing one of length 0. The
// children are written in the order in which a save puts them, which the tests that compare bytes
// rely on.
TBytes Card(uint8_t number, uint8_t kind, const std::string& title = "", uint32_t limit = 100) {
    TBytes content = Cat({Tlv(kCardNumber, U8(number)), Tlv(kCardKind, U8(kind))});
    if (!title.empty()) {
        content = Cat({content, Tlv(kCardTitle, Oem(title))});
    }
    return Tlv(kCard, Cat({content, Tlv(kCardLimit, U32(limit))}));
}

class ParameterDocument : public TModelFixture {
  protected:
    void SetUp() override { LoadParameterDescription(TerminalDescription()); }

    // Level-1 nodes with the tag, in tree order.
    std::vector<TTreeNode*> Items(uint32_t tag) {
        std::vector<TTreeNode*> found;
        // GetNext goes depth first through the whole tree, so a tag is found at whatever depth it
        // stands; DeletionByLevel finds kSettingMode inside its setting this way. Tests call this
        // again after a load instead of keeping the old pointers.
        for (TTreeNode* node = form.vstTagTree.GetFirst(); node;
             node = form.vstTagTree.GetNext(node)) {
            if (node->Data()->tag == tag) {
                found.push_back(node);
            }
        }
        return found;
    }
    std::string Value(TTreeNode* node, uint32_t tag) {
        // An absent child gives "-", which no hex text can equal, so a missing child is never
        // taken for one with a value.
        TTreeNode* child = form.FindChildByTag(&form.vstTagTree, node, tag);
        return child ? ToHex(child->Data()->value->bytes) : "-";
    }
};

TEST_F(ParameterDocument, DescriptionLoadsIntoParameterEditing) {
    EXPECT_EQ(TDocumentMode::Parameters, form.DocumentMode);
    EXPECT_EQ(1, form.StructureLoaded);
    ASSERT_NE(nullptr, form.RootData.element);
    EXPECT_EQ(kTagDataStructure, form.RootData.element->Data()->tag);
    // Element records carry their own DF800A flags.
    TTreeNode* cards =
        form.FindDefinition(&form.vstStrucTree, form.RootData.element, 0xFF8102, kTagDataElement);
    // Found in two steps, because the card's element lies inside the element of its group FF8102.
    TTreeNode* card = form.FindDefinition(&form.vstStrucTree, cards, kCard, kTagDataElement);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(kFlagMultiple, card->Data()->flags);
    EXPECT_EQ("Карта", card->Data()->caption);
}

TEST_F(ParameterDocument, EmptyStreamReplacesOrMergesNothing) {
    LoadParameters(Tlv(kName, Oem("T1")));
    form.DocumentModified = true;
    // The plain load replaces: with no items the tree ends up empty and the modified flag is
    // cleared. The merge further down leaves both the tree and the flag as they were.
    LoadParameters({});
    EXPECT_EQ(nullptr, form.vstTagTree.GetFirst());
    EXPECT_FALSE(form.DocumentModified);
    LoadParameters(Tlv(kName, Oem("T1")));
    LoadParameters({}, TMergeMode::Merge);
    EXPECT_TRUE(form.DocumentModified);
    // Two nodes: the group and the name item in it.
    EXPECT_EQ(2u, form.vstTagTree.TotalCount());
}

TEST_F(ParameterDocument, LaterEqualItemWins) {
    struct Row {
        const char* name;
        TBytes first;
        TBytes second;
        size_t cards;  // card nodes afterwards
    } rows[] = {
        {"same identity parts replace", Card(1, 2, "A"), Card(1, 2, "B"), 1},
        {"another part keeps both", Card(1, 2), Card(1, 3), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadParameters(row.first);
        // Number and kind identify a card. The first row changes only the title, so one card
        // remains; the second changes the kind, so both stay.
        LoadParameters(row.second, TMergeMode::Merge);
        EXPECT_EQ(row.cards, Items(kCard).size());
    }
    LoadParameters(Cat({Tlv(kTimeout, U16(1)), Tlv(kTimeout, U16(2))}));
    // Equal items are also resolved within a single stream, without a merge: the timeout of 2
    // comes later and is the one kept.
    ASSERT_EQ(1u, Items(kTimeout).size());
    EXPECT_EQ("2", Items(kTimeout)[0]->Data()->valueText);
    // Without identity children the later constructed item replaces the earlier whatever it holds.
    LoadParameters(
        Cat({Tlv(kSetting, Tlv(kSettingMode, U8(1))), Tlv(kSetting, Tlv(kSettingMode, U8(7)))}));
    ASSERT_EQ(1u, Items(kSetting).size());
    EXPECT_EQ("07", Value(Items(kSetting)[0], kSettingMode));
}

TEST_F(ParameterDocument, IdentityChildAloneIsTheIdentity) {
    LoadParameters(Cat({Tlv(kKey, Cat({Tlv(kKeyIndex, U8(1)), Tlv(kKeyValue, HexBytes("AA"))})),
                        Tlv(kKey, Cat({Tlv(kKeyIndex, U8(2)), Tlv(kKeyValue, HexBytes("BB"))})),
                        Tlv(kKey, Cat({Tlv(kKeyValue, HexBytes("CC")), Tlv(kKeyIndex, U8(1))}))}));
    auto keys = Items(kKey);
    ASSERT_EQ(2u, keys.size());
    // The third key replaced the first: same index, though its value differs.
    std::vector<uint8_t> identity;
    // The identity is the child's whole encoding, with tag and length, not its bare value.
    form.CollectIdentity(keys[1], identity);
    EXPECT_EQ(ToHex(Tlv(kKeyIndex, U8(1))), ToHex(identity));
    // The key that replaced the first now stands last: it took a new place at the end instead of
    // the old one, so key 2 moved to the front.
    EXPECT_EQ("CC", Value(keys[1], kKeyValue));
    EXPECT_EQ("BB", Value(keys[0], kKeyValue));
}

TEST_F(ParameterDocument, CollectIdentityRules) {
    // Builds the node by hand with its flags, so these cases need no stream and do not depend on
    // the flags in the loaded description.
    auto add = [&](TTreeNode* parent, uint32_t tag, uint16_t flags, TBytes value) {
        auto data = std::make_unique<TvstNodeData>();
        data->tag = tag;
        data->flags = flags;
        data->value = std::make_unique<TValueRecord>();
        data->value->tag = tag;
        data->value->bytes = std::move(value);
        return form.vstTagTree.AddChild(parent, std::move(data));
    };
    struct Row {
        const char* name;
        // Tag, flags and value of each child, in the order they are added; the order matters
        // because the parts are collected in it.
        std::vector<std::tuple<uint32_t, uint16_t, TBytes>> children;
        TBytes identity;
    } rows[] = {
        {"parts in order",
         {{kCardNumber, kFlagIdentityPart, U8(1)},
          {kCardTitle, 0, U8(9)},
          {kCardKind, kFlagIdentityPart, U8(2)}},
         Cat({Tlv(kCardNumber, U8(1)), Tlv(kCardKind, U8(2))})},
        {"identity alone, parts before and after",
         {{kCardNumber, kFlagIdentityPart, U8(1)},
          {kKeyIndex, kFlagIdentity, U8(5)},
          {kCardKind, kFlagIdentityPart, U8(2)}},
         Tlv(kKeyIndex, U8(5))},
        {"parts without value pass",
         {{kCardNumber, kFlagIdentityPart, {}},
          {kCardKind, kFlagIdentityPart, U8(2)},
          {kKeyIndex, kFlagIdentity, {}}},
         Tlv(kCardKind, U8(2))},
        {"no identity children", {{kCardTitle, kFlagCaption, U8(1)}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        form.vstTagTree.Clear();
        TTreeNode* node = add(nullptr, kCard, 0, {});
        for (const auto& [tag, flags, value] : row.children) {
            add(node, tag, flags, value);
        }
        std::vector<uint8_t> identity;
        // A child flagged kFlagIdentity overrides the parts on either side of it, but only if it
        // has a value. In the third row it is empty, so the parts count again, and of those only
        // the kind has a value.
        form.CollectIdentity(node, identity);
        EXPECT_EQ(ToHex(row.identity), ToHex(identity));
    }
}

TEST_F(ParameterDocument, ZeroLengthItemIsDeleted) {
    LoadParameters(Cat({Tlv(kName, Oem("T1")), Tlv(kTimeout, {})}));
    TTreeNode* timeout = Items(kTimeout).at(0);
    EXPECT_TRUE(timeout->Disabled());
    EXPECT_FALSE(timeout->Visible());
    // An ordinary save leaves the disabled item out, so the file holds only the name.
    EXPECT_EQ(ToHex(Tlv(kName, Oem("T1"))), ToHex(SaveParameters()));
    // The terminal receives it as its tag with length 0.
    TBytes sent;
    const TElementSink send = [&](std::span<const uint8_t> element) {
        // Appends whatever it is handed, so the check does not depend on how many calls the writer
        // splits its output into.
        sent.insert(sent.end(), element.begin(), element.end());
    };
    for (TTreeNode* node = form.vstTagTree.GetFirst(); node; node = node->NextSibling()) {
        // Starting from the top-level groups still writes only their items. Included is what lets
        // the disabled timeout through.
        form.WriteNodes(send, node, TSelection::Document, TDisabledNodes::Included);
    }
    EXPECT_EQ(ToHex(Cat({Tlv(kName, Oem("T1")), Tlv(kTimeout, {})})), ToHex(sent));
}

TEST_F(ParameterDocument, ItemWithOnlyIdentityChildrenIsHidden) {
    // An index without a key value says which key is meant but nothing about it, so the item is
    // treated like a deleted one.
    LoadParameters(Tlv(kKey, Tlv(kKeyIndex, U8(5))));
    TTreeNode* key = Items(kKey).at(0);
    EXPECT_TRUE(key->Disabled());
    EXPECT_FALSE(key->Visible());
}

TEST_F(ParameterDocument, EveryItemOfALevelLoadsAndSavesBack) {
    // Far more items on one level than one split of the level takes at first: none is lost,
    // whether they stand at the top level or inside their group item.
    for (int total : {2048, 2049, 5000}) {
        TBytes flat;
        for (int i = 0; i < total; ++i) {
            // Number and kind together make each card unique: i = 300 gives number 44 and kind 1.
            // With the number alone, cards 256 apart would count as equal and replace one another.
            TBytes card = Card(static_cast<uint8_t>(i % 256), static_cast<uint8_t>(i / 256));
            flat.insert(flat.end(), card.begin(), card.end());
        }
        // The second stream wraps the same cards in their group item; both must save as the flat
        // form, since groups are not written.
        for (const TBytes& stream : {flat, Tlv(0xFF8102, flat)}) {
            SCOPED_TRACE(testing::Message() << total << " items, " << stream.size() << " bytes");
            LoadParameters(stream);
            std::vector<TTreeNode*> cards = Items(kCard);
            ASSERT_EQ(static_cast<size_t>(total), cards.size());
            // The untitled cards sort as equal and keep stream order, so the last node is the last
            // card read. For 2049 cards that is i = 2048, with number 0 and kind 8.
            EXPECT_EQ(ToHex(U8(static_cast<uint8_t>((total - 1) % 256))),
                      Value(cards.back(), kCardNumber));
            EXPECT_EQ(ToHex(U8(static_cast<uint8_t>((total - 1) / 256))),
                      Value(cards.back(), kCardKind));
            TBytes saved = SaveParameters();
            EXPECT_EQ(flat.size(), saved.size());
            // Compared inside EXPECT_TRUE, so a mismatch does not print many thousands of bytes.
            EXPECT_TRUE(flat == saved);
            // The set saved flat opens again whole.
            LoadParameters(saved);
            EXPECT_EQ(static_cast<size_t>(total), Items(kCard).size());
        }
    }
}

TEST_F(ParameterDocument, GroupsFollowTheDescriptionAndAreNotWritten) {
    // The card comes first here, yet the terminal group must come first in the tree and in the
    // saved bytes, as the description orders them.
    TBytes stream = Cat({Card(1, 1, "Visa"), Tlv(kName, Oem("T1")), Tlv(kTimeout, U16(30))});
    LoadParameters(stream);
    TTreeNode* first = form.vstTagTree.GetFirst();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0xFF8101u, first->Data()->tag);
    EXPECT_EQ("Терминал", first->Data()->caption);
    ASSERT_NE(nullptr, first->NextSibling());
    EXPECT_EQ(0xFF8102u, first->NextSibling()->Data()->tag);
    TBytes saved = SaveParameters();
    EXPECT_EQ(ToHex(Cat({Tlv(kName, Oem("T1")), Tlv(kTimeout, U16(30)), Card(1, 1, "Visa")})),
              ToHex(saved));
    TTreeNode* card = Items(kCard).at(0);
    TTreeNode* number = form.FindChildByTag(&form.vstTagTree, card, kCardNumber);
    // An upper-level node is an item directly below its group. FindTopElement climbs from a child
    // to that item, returns a group for itself, and gives null for the root.
    EXPECT_TRUE(form.IsUpperLevelNode(card));
    EXPECT_FALSE(form.IsUpperLevelNode(number));
    EXPECT_EQ(card, form.FindTopElement(number));
    EXPECT_EQ("Visa", card->Data()->caption);
    EXPECT_EQ(first, form.FindTopElement(first));
    EXPECT_EQ(nullptr, form.FindTopElement(form.vstTagTree.Root()));
    EXPECT_EQ(number->Data()->value.get(), form.GetNodeValue(number));
    std::string shape = Dump(form.vstTagTree);
    // The saved bytes name no group, so the equal dump shows that loading rebuilds the groups from
    // the description alone.
    LoadParameters(saved);
    EXPECT_EQ(shape, Dump(form.vstTagTree));
}

TEST_F(ParameterDocument, MergedItemReplacesDeletedOne) {
    LoadParameters(Tlv(kTimeout, {}));
    ASSERT_TRUE(Items(kTimeout).at(0)->Disabled());
    // The disabled timeout still counts as equal to the new one, so it is replaced: one enabled
    // node remains, not a deleted and a live one side by side.
    LoadParameters(Tlv(kTimeout, U16(9)), TMergeMode::Merge);
    ASSERT_EQ(1u, Items(kTimeout).size());
    EXPECT_FALSE(Items(kTimeout)[0]->Disabled());
    EXPECT_EQ("9", Items(kTimeout)[0]->Data()->valueText);
}

// A merge of cards onto cards against the rule it follows: each merged card goes last after
// every equal card before it is taken out, then the list is sorted stably by the captions'
// numbers, else their folded text. The documents lie on both sides of the count at which equal
// cards are found through an index, and merges carry the count across it; the merged blocks
// hold equal cards of their own, and captions that sort as equal.
struct TCardMergeCase {
    int documentCards;
    int mergedCards;
};

class CardMerge : public ParameterDocument, public ::testing::WithParamInterface<TCardMergeCase> {
  protected:
    // The model of one card. The tests give each card its own limit, so the limit tells which of
    // several equal cards survived.
    struct TCardRow {
        uint8_t number;
        uint8_t kind;
        std::string title;
        uint32_t limit;
    };

    static bool CaptionBefore(const TCardRow& a, const TCardRow& b) {
        // If both titles begin with a digit their leading numbers decide, so "9 y" comes before
        // "10 x"; otherwise the folded text does. The cast is needed because isdigit is undefined
        // for negative char values, which the bytes of Cyrillic letters may be.
        const bool numbers = std::isdigit(static_cast<unsigned char>(a.title[0])) &&
                             std::isdigit(static_cast<unsigned char>(b.title[0]));
        return numbers ? std::stoul(a.title) < std::stoul(b.title)
                       : CompareTextNoCase(a.title, b.title) < 0;
    }
    // The list comes by value and is edited as a copy. Taking cards one by one lets a later card
    // also push out an equal one of the same block, and the stable sort at the end keeps that
    // order among captions that compare equal.
    static std::vector<TCardRow> Merged(std::vector<TCardRow> list,
                                        const std::vector<TCardRow>& added) {
        for (const TCardRow& card : added) {
            std::erase_if(list, [&](const TCardRow& old) {
                return old.number == card.number && old.kind == card.kind;
            });
            list.push_back(card);
        }
        std::stable_sort(list.begin(), list.end(), CaptionBefore);
        return list;
    }
    static TBytes Stream(const std::vector<TCardRow>& cards) {
        TBytes out;
        for (const TCardRow& card : cards) {
            out = Cat({out, Card(card.number, card.kind, card.title, card.limit)});
        }
        return out;
    }
    // Must give exactly the same text format as ShownInTree, since the two lists are compared
    // string by string.
    std::vector<std::string> Shown(const std::vector<TCardRow>& cards) {
        std::vector<std::string> rows;
        for (const TCardRow& card : cards) {
            rows.push_back(card.title + " " + ToHex(U8(card.number)) + ToHex(U8(card.kind)) + " " +
                           ToHex(U32(card.limit)));
        }
        return rows;
    }
    std::vector<std::string> ShownInTree() {
        std::vector<std::string> rows;
        for (TTreeNode* card : Items(kCard)) {
            rows.push_back(card->Data()->caption.str() + " " + Value(card, kCardNumber) +
                           Value(card, kCardKind) + " " + Value(card, kCardLimit));
        }
        return rows;
    }
};

TEST_P(CardMerge, EqualCardsAreReplacedInOrder) {
    // Chosen to collide: "Карта а" and "карта А" fold to the same text, and "9 y" and "9 Y" have
    // the same number, so the order among them rests on the stable sort.
    static const char* const kTitles[] = {"Карта а", "карта А", "10 x", "9 y", "9 Y", "Б", "а"};
    std::vector<TCardRow> document;
    for (int i = 0; i < GetParam().documentCards; ++i) {
        // With at most 100 cards each number occurs once, so the document starts without equal
        // cards.
        document.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i % 3), kTitles[i % 7],
                            static_cast<uint32_t>(1000 + i)});
    }
    std::vector<TCardRow> merged;
    for (int j = 0; j < GetParam().mergedCards; ++j) {
        // Steps of 3 through 7 titles reach all of them, so a replacing card often has another
        // title than the one it replaces and must move in the list.
        TCardRow card{0, 0, kTitles[(j * 3) % 7], static_cast<uint32_t>(5000 + j)};
        // For j = 0 and 4 the number is 150, for 8 and 12 it is 151. Document numbers end at 99,
        // so these cards are new, and the second of each pair must replace the first.
        if (j % 4 == 0) {
            card.number = static_cast<uint8_t>(150 + j / 8);  // new, twice in the block
        } else if (j % 4 == 2) {
            // Here j is at least 2, so merged already holds a card.
            card.number = merged.back().number;  // the card before it again
            card.kind = merged.back().kind;
        } else {
            // Picks a card of the document by a scattered index. With five cards, j = 1 and j = 5
            // both give index 1, so one card can be replaced more than once in a merge.
            const TCardRow& old = document[static_cast<size_t>((j * 5 + j % 4) % document.size())];
            card.number = old.number;
            card.kind = old.kind;
        }
        merged.push_back(card);
    }
    // Loading into an empty document follows the same rule, so the model starts from an empty
    // list.
    const std::vector<TCardRow> loaded = Merged({}, document);
    LoadParameters(Stream(document));
    ASSERT_EQ(Shown(loaded), ShownInTree());
    LoadParameters(Stream(merged), TMergeMode::Merge);
    // Continues from the sorted list, because that is the order in which the merge finds the cards
    // in the tree.
    const std::vector<TCardRow> expected = Merged(loaded, merged);
    EXPECT_EQ(Shown(expected), ShownInTree());
    // One group node, and five nodes for each card: the card itself and its number, kind, title
    // and limit.
    EXPECT_EQ(1 + 5 * expected.size(), form.vstTagTree.TotalCount());
    // The merged document saves and loads back as itself.
    LoadParameters(SaveParameters());
    EXPECT_EQ(Shown(expected), ShownInTree());
}

// New cards make the lists grow: 30 cards with 40 merged end at 35, since 40 merged cards hold
// five new numbers. 31 with 4 end at 32, and 32 with 6 at 33.
INSTANTIATE_TEST_SUITE_P(AroundTheIndex, CardMerge,
                         ::testing::Values(TCardMergeCase{5, 8}, TCardMergeCase{30, 40},
                                           TCardMergeCase{31, 4}, TCardMergeCase{32, 6},
                                           TCardMergeCase{33, 10}, TCardMergeCase{100, 60}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in such
                             // names, and each must be unique; "31_and_4" meets both.
                             return std::to_string(info.param.documentCards) + "_and_" +
                                    std::to_string(info.param.mergedCards);
                         });

TEST_F(ParameterDocument, SortsByElementThenNumberThenFoldedText) {
    // Every kind of item arrives out of order: 10 before 9, Бета before альфа, and the setting
    // before the key.
    LoadParameters(Cat({Card(1, 1, "10 b"), Card(2, 1, "9 a"), Card(3, 1, "Бета"),
                        Card(4, 1, "альфа"), Tlv(kSetting, Tlv(kSettingMode, U8(1))),
                        Tlv(kKey, Cat({Tlv(kKeyIndex, U8(1)), Tlv(kKeyValue, HexBytes("01"))}))}));
    TTreeNode* group = form.vstTagTree.GetFirst();
    ASSERT_NE(nullptr, group);
    std::vector<std::string> captions;
    for (TTreeNode* node = group->FirstChild(); node; node = node->NextSibling()) {
        captions.push_back(node->Data()->caption.str());
    }
    EXPECT_EQ((std::vector<std::string>{"9 a", "10 b", "альфа", "Бета", "Ключ", "Настройка"}),
              captions);
}

TEST_F(ParameterDocument, TagDisplay) {
    LoadParameters(Tlv(kTimeout, U16(30)));
    TTreeNode* timeout = Items(kTimeout).at(0);
    // Column 0 is the caption and column 1 the value. ShowTags adds the tag in hex to the caption
    // and leaves the value as it is.
    EXPECT_EQ("Таймаут", form.vstTagTreeGetText(timeout, 0));
    form.ShowTags = true;
    EXPECT_EQ("Таймаут (DF8102)", form.vstTagTreeGetText(timeout, 0));
    EXPECT_EQ("30", form.vstTagTreeGetText(timeout, 1));
    // An item has no image, which is -1; its group has image 0.
    EXPECT_EQ(-1, form.vstTagTreeGetImageIndex(&form.vstTagTree, timeout, 0));
    EXPECT_EQ(0, form.vstTagTreeGetImageIndex(&form.vstTagTree, timeout->Parent(), 0));
}

TEST_F(ParameterDocument, DeletionByLevel) {
    LoadParameters(
        Cat({Tlv(kTimeout, U16(30)), Tlv(kSetting, Tlv(kSettingMode, U8(1))), Card(1, 2, "X")}));
    TTreeNode* timeout = Items(kTimeout).at(0);
    // An item directly in its group stays in the tree, disabled and with its value emptied, so
    // that its deletion can still be sent.
    form.RemoveNode(timeout, true);
    EXPECT_TRUE(timeout->Disabled());
    EXPECT_TRUE(timeout->Data()->value->bytes.empty());
    TTreeNode* mode = Items(kSettingMode).at(0);
    // A child inside an item is taken out for good; the item's remaining content tells of the
    // change.
    form.RemoveNode(mode, true);
    EXPECT_TRUE(Items(kSettingMode).empty());
    // A card keeps its identity parts, disabled, and goes to the terminal without its other data.
    TTreeNode* card = Items(kCard).at(0);
    form.RemoveNode(card, true);
    EXPECT_TRUE(card->Disabled());
    EXPECT_EQ("01", Value(card, kCardNumber));
    EXPECT_EQ("-", Value(card, kCardTitle));
    TBytes sent;
    const TElementSink send = [&](std::span<const uint8_t> element) {
        sent.insert(sent.end(), element.begin(), element.end());
    };
    // The receiver needs the number and kind to know which card is deleted, so the card goes out
    // with these two and no title or limit.
    form.WriteNodes(send, card, TSelection::Document, TDisabledNodes::Included);
    EXPECT_EQ(ToHex(Tlv(kCard, Cat({Tlv(kCardNumber, U8(1)), Tlv(kCardKind, U8(2))}))),
              ToHex(sent));
    // The setting lost its only child above, so it is written with length 0. The lambda empties
    // sent first, or the card's bytes would still stand in front.
    EXPECT_EQ(ToHex(Tlv(kSetting, {})), ToHex([&] {
                  sent.clear();
                  form.WriteNodes(send, Items(kSetting).at(0), TSelection::Document,
                                  TDisabledNodes::Included);
                  return sent;
              }()));
}

TEST_F(ParameterDocument, TickedWrite) {
    LoadParameters(Cat({Tlv(kName, Oem("T1")), Tlv(kTimeout, U16(30)), Card(1, 1)}));
    // The value 1 gives the nodes tri-state boxes; 0, further down, takes them away again.
    form.SetupSelectionChecks(form.vstTagTree.GetFirst(), 1);
    TTreeNode* terminal = form.vstTagTree.GetFirst();
    // Ticking the group ticks its items, and these are written without the group. The card belongs
    // to another group and stays out.
    form.vstTagTree.SetCheckState(terminal, TCheckState::Checked);
    EXPECT_EQ(ToHex(Cat({Tlv(kName, Oem("T1")), Tlv(kTimeout, U16(30))})),
              ToHex(SaveParameters(TSelection::Ticked)));
    // Unticking the group first clears both items, so that afterwards the timeout alone is ticked
    // and the group shows Mixed.
    form.vstTagTree.SetCheckState(terminal, TCheckState::Unchecked);
    form.vstTagTree.SetCheckState(Items(kTimeout).at(0), TCheckState::Checked);
    EXPECT_EQ(TCheckState::Mixed, terminal->CheckState());
    EXPECT_EQ(ToHex(Tlv(kTimeout, U16(30))), ToHex(SaveParameters(TSelection::Ticked)));
    // The timeout is still ticked here, but a focused save goes by the focus only and writes just
    // the card.
    form.vstTagTree.SetFocusedNode(Items(kCard).at(0));
    EXPECT_EQ(ToHex(Card(1, 1)), ToHex(SaveParameters(TSelection::Focused)));
    form.SetupSelectionChecks(form.vstTagTree.GetFirst(), 0);
    for (TTreeNode* node = form.vstTagTree.GetFirst(); node; node = form.vstTagTree.GetNext(node)) {
        EXPECT_EQ(TCheckType::None, node->CheckType());
    }
}

TEST_F(ParameterDocument, LongValuesRoundTrip) {
    // Lengths of 128, 256 and 65536 bytes and more take longer length fields.
    for (size_t length : {127u, 128u, 255u, 256u, 65535u, 70000u}) {
        SCOPED_TRACE(length);
        TBytes value(length, 0xA5);
        // The key around the value needs a longer length field earlier: a value of 127 bytes makes
        // 131 with its header, and 136 with the index.
        TBytes stream = Tlv(kKey, Cat({Tlv(kKeyIndex, U8(1)), Tlv(kKeyValue, value)}));
        LoadParameters(stream);
        TBytes saved = SaveParameters();
        EXPECT_EQ(stream.size(), saved.size());
        EXPECT_TRUE(stream == saved);
        // The key is the only item and its group is not written, so its computed size must equal
        // the whole saved stream.
        EXPECT_EQ(saved.size(), form.GetEncodedSize(&form.vstTagTree, Items(kKey).at(0),
                                                    TDisabledNodes::Included));
    }
}

TEST_F(ParameterDocument, ATagThatCannotBeWrittenFailsTheSave) {
    LoadParameters(Tlv(kTimeout, U16(5)));
    // 9F alone announces a longer tag, so its bytes would not read back as written; a node with
    // such a tag (a description may name it) makes the save fail instead of writing wrong bytes.
    AddValueNode(&form.vstTagTree, form.vstTagTree.GetFirst(), 0x9F, "Неверный", "1", {1});
    // Caught by hand because the message, which names the tag in hex, is checked as well as the
    // type.
    try {
        SaveParameters();
        ADD_FAILURE() << "the save wrote a tag that does not read back";
    } catch (const EPlainException& error) {
        EXPECT_STREQ("Ошибка записи элемента 9F", error.what());
    }
}

TEST_F(ParameterDocument, EmptySaveAsks) {
    // The answer is queued before the save that asks for it. Nothing has been loaded, so the
    // document is empty; Cancel ends the save with EAbort, and Ok lets it return no bytes.
    ui.AnswerMessage(TDialogResult::Cancel);
    EXPECT_THROW(SaveParameters(), EAbort);
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_TRUE(SaveParameters().empty());
    ASSERT_EQ(2u, ui.CallsOf(TScriptedUi::TCallKind::Message).size());
    EXPECT_EQ("Будут сохранены пустые данные.\nПродолжать?", ui.Calls()[0].text);
}

TEST_F(ParameterDocument, UndescribedItemsAreDroppedAndTopLevelItemsKept) {
    // 9F02 is described nowhere; FF8130 stands at the top level under its own group element.
    LoadParameters(Cat({Tlv(0x9F02, U8(1)), Tlv(kTimeout, U16(5))}));
    EXPECT_EQ(ToHex(Tlv(kTimeout, U16(5))), ToHex(SaveParameters()));
}

TEST_F(ParameterDocument, FailedLoadChangesNothing) {
    LoadParameters(Tlv(kTimeout, U16(5)));
    // Kept as text, since a failed load has to leave the whole tree alike and not just the item
    // that failed.
    std::string before = Dump(form.vstTagTree);
    // A described tag without a usable type fails the value rules.
    TBytes nested = Cat({Tlv(kTimeout, U16(7)), Tlv(kSetting, Tlv(0xDF8132, U8(1)))});
    // A good timeout of 7 stands in front of the bad item. A load that changed the tree as it went
    // would already have replaced the 5 by the time it failed.
    EXPECT_THROW(LoadParameters(nested), EPlainException);
    EXPECT_EQ(before, Dump(form.vstTagTree));
    EXPECT_THROW(LoadParameters(nested, TMergeMode::Merge), EPlainException);
    EXPECT_EQ(before, Dump(form.vstTagTree));
}

TEST_F(ParameterDocument, CanonicalFileRoundTripsByteForByte) {
    // Written in the order a save produces: groups and elements as described, and the cards by
    // title, not by number. Only then can the bytes come back unchanged.
    TBytes canonical =
        Cat({Tlv(kName, Oem("Касса 1")), Tlv(kTimeout, U16(300)), Tlv(kPercent, U8(0xFB)),
             Card(10, 1, "Maestro"), Card(2, 1, "Mir", 99), Card(1, 1, "Visa", 1250),
             Tlv(kKey, Cat({Tlv(kKeyIndex, U8(1)), Tlv(kKeyValue, HexBytes("0123456789ABCDEF"))})),
             Tlv(kSetting, Tlv(kSettingMode, U8(3)))});
    LoadParameters(canonical);
    TBytes saved = SaveParameters();
    EXPECT_EQ(ToHex(canonical), ToHex(saved));

    std::string path = TempPath("saved.tlv");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the command reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()),
               static_cast<std::streamsize>(saved.size()));
    // Lets a separate ASN.1 reader judge the bytes, so an error shared by the project's own reader
    // and writer would still show. Its error output is joined to the normal output so that both
    // are searched below. The test needs the openssl command to be available.
    std::string command = "openssl asn1parse -inform DER -i -in '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buffer[512];
    // A line longer than the buffer arrives in pieces and is joined again here. Reading to the end
    // comes before pclose, which waits for the command and returns its status.
    while (fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    int status = pclose(pipe);
    EXPECT_EQ(0, status) << output;
    // Matches both "Error" and "error".
    EXPECT_EQ(std::string::npos, output.find("rror")) << output;
    // The tag bytes after FF are 81 10, seven bits each: 1 * 128 + 16 = 144.
    EXPECT_NE(std::string::npos, output.find("priv [ 144 ]")) << output;  // FF8110 at depth 0
}

TEST_F(ParameterDocument, MutationLoopStaysSound) {
    TBytes seed = Cat({Tlv(kName, Oem("Касса")), Tlv(kTimeout, U16(300)), Card(1, 1, "Visa", 1250),
                       Card(2, 3, "Mir"),
                       Tlv(kKey, Cat({Tlv(kKeyIndex, U8(1)), Tlv(kKeyValue, HexBytes("0102"))})),
                       Tlv(kSetting, Tlv(kSettingMode, U8(3)))});
    // A fixed seed makes every run try the same streams, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        TBytes mutated = seed;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Needs at least one byte, or the remainder would divide by zero; the refill at the
            // end of the loop sees to that.
            size_t at = random() % mutated.size();
            switch (random() % 3) {
                case 0:
                    mutated[at] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at),
                                   static_cast<uint8_t>(random()));
                    break;
            }
            if (mutated.empty()) {
                mutated = seed;
            }
        }
        try {
            // Rounds alternate between the modes with values 0 and 1, so a merge meets whatever
            // document the earlier rounds left. An exception of another kind is not caught and
            // fails the test.
            LoadParameters(mutated, static_cast<TMergeMode>(round % 2));
        } catch (const EPlainException&) {
            continue;  // a refused load is fine; it must leave a sound document
        }
        // A mutation may leave nothing to save, and the save would then ask; the answer has to be
        // ready.
        ui.AnswerMessage(TDialogResult::Ok);
        TBytes saved = SaveParameters();
        if (saved.empty()) {
            continue;
        }
        // What was saved loads again and saves the same bytes.
        ui.AnswerMessage(TDialogResult::Ok);
        LoadParameters(saved);
        ui.AnswerMessage(TDialogResult::Ok);
        // Compared with the first save and not with the mutated stream, because loading may drop,
        // replace or reorder items. After one save the bytes must no longer change.
        EXPECT_EQ(ToHex(saved), ToHex(SaveParameters())) << "round " << round;
    }
}

using DocumentShapes = TModelFixture;

TEST_F(DocumentShapes, TopLevelItemOfAGroupElementIsKeptOnSave) {
    // A group element whose identifier is itself a primitive parameter: the item stands at level 0
    // and is written as itself, while the groups' other items are written without their group.
    TElementRow plain{0xDF8150, 0, {}};
    TElementRow group{0xFF8101, 0, {{0xDF8101, 0, {}}}};
    LoadParameterDescription(
        DescriptionFile({Def(0xDF8150, "Версия", kTypeWord, kFormatNum), Def(0xFF8101, "Терминал"),
                         Def(0xDF8101, "Имя", kTypeChar, kFormatAscii)},
                        {}, {plain, group}));
    TBytes stream = Cat({Tlv(0xDF8150, U16(7)), Tlv(kName, Oem("T"))});
    LoadParameters(stream);
    EXPECT_EQ(0xDF8150u, form.vstTagTree.GetFirst()->Data()->tag);
    EXPECT_EQ("7", form.vstTagTree.GetFirst()->Data()->valueText);
    // One item is written from level 0 and the other from inside its group, and neither brings a
    // group tag into the output.
    EXPECT_EQ(ToHex(stream), ToHex(SaveParameters()));
    // A group given as an item at the top level holds its items; they are written without it.
    LoadParameters(Tlv(0xFF8101, Tlv(kName, Oem("T"))));
    EXPECT_EQ(ToHex(Tlv(kName, Oem("T"))), ToHex(SaveParameters()));
}

TEST_F(DocumentShapes, GroupIdentifierShorterThanFourBytesStillTakesItsItems) {
    // The group's DF8001 holds three bytes; its number is read over them (FF8101).
    TBytes group = Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, HexBytes("0181FF")),
                                             ElementItem(TElementRow{0xDF8101, 0, {}})}));
    TBytes tags = Cat({DefinitionItem(Def(0xFF8101, "Терминал")),
                       DefinitionItem(Def(0xDF8101, "Имя", kTypeChar, kFormatAscii))});
    // Put together by hand because the identifier must be three bytes long. They stand low byte
    // first, so 01 81 FF reads as FF8101, the tag named in the definitions.
    LoadParameterDescription(Tlv(
        kTagDescriptionRoot, Cat({Tlv(kTagTagDefinitions, tags), Tlv(kTagDataStructure, group)})));
    TBytes stream = Tlv(kName, Oem("T"));
    LoadParameters(stream);
    TTreeNode* first = form.vstTagTree.GetFirst();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0xFF8101u, first->Data()->tag);
    ASSERT_NE(nullptr, first->FirstChild());
    EXPECT_EQ("T", first->FirstChild()->Data()->valueText);
    EXPECT_EQ(ToHex(stream), ToHex(SaveParameters()));
}

TEST_F(DocumentShapes, TopLevelItemsReplaceByIdentity) {
    // Records described directly under the data structure stand at level 0 themselves; a group
    // element with an identity child gains items at level 0 while the load runs.
    TElementRow record{
        0xFF8110, kFlagMultiple, {{0xDF8111, kFlagIdentityPart, {}}, {0xDF8113, kFlagCaption, {}}}};
    TElementRow group{0xFF8101, 0, {{0xDF8101, kFlagIdentity, {}}, {0xDF8102, 0, {}}}};
    LoadParameterDescription(
        DescriptionFile({Def(0xFF8110, "Запись"), Def(0xDF8111, "Номер", kTypeByte, kFormatNum),
                         Def(0xDF8113, "Название", kTypeChar, kFormatAscii),
                         Def(0xFF8101, "Терминал"), Def(0xDF8101, "Код", kTypeByte, kFormatNum),
                         Def(0xDF8102, "Таймаут", kTypeByte, kFormatNum)},
                        {}, {record, group}));
    // Builds a record whose number is its identity and whose title becomes its caption, so the
    // caption tells which of several equal records was kept.
    auto rec = [](uint8_t number, const std::string& title) {
        return Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(number)), Tlv(0xDF8113, Oem(title))}));
    };
    TBytes records;
    for (int i = 0; i < 3000; ++i) {
        // The numbers repeat every 200 records, so each one comes 15 times and all but its last
        // record must be replaced.
        records = Cat({records, rec(static_cast<uint8_t>(i % 200), "r" + std::to_string(i))});
    }
    LoadParameters(records);
    // The later of two equal records wins: 200 numbers, each with its last title.
    ASSERT_EQ(200u, form.vstTagTree.Root()->ChildCount());
    for (TTreeNode* node = form.vstTagTree.GetFirst(); node; node = node->NextSibling()) {
        // The number is the first child, as the description lists it first. at() throws if the
        // value is empty, where [] would read past the end.
        int number = node->FirstChild()->Data()->value->bytes.at(0);
        // The last full round runs from 2800 to 2999, so number 5, seen at 5, 205 and so on, ends
        // with title r2805.
        EXPECT_EQ("r" + std::to_string(2800 + number), node->Data()->caption);
    }
    // A group item taken whole, then bare items joining it change its identity (code 2 becomes
    // 3); a later group item with code 3 replaces it, as comparing with each sibling would.
    LoadParameters(
        Cat({Tlv(0xFF8101, Tlv(0xDF8101, U8(2))), Tlv(0xDF8102, U8(7)), Tlv(0xDF8101, U8(3)),
             Tlv(0xFF8101, Cat({Tlv(0xDF8101, U8(3)), Tlv(0xDF8102, U8(9))}))}));
    // One node is left only if the identity is compared as it stands when the last item arrives.
    // With the code 2 it had at first, the two groups would differ and both remain.
    ASSERT_EQ(1u, form.vstTagTree.Root()->ChildCount());
    EXPECT_EQ(ToHex(Cat({Tlv(0xDF8101, U8(3)), Tlv(0xDF8102, U8(9))})), ToHex(SaveParameters()));
    // With another code the group item stands beside it.
    LoadParameters(Cat({Tlv(0xFF8101, Tlv(0xDF8101, U8(2))), Tlv(0xDF8102, U8(7)),
                        Tlv(0xFF8101, Cat({Tlv(0xDF8101, U8(3)), Tlv(0xDF8102, U8(9))}))}));
    EXPECT_EQ(2u, form.vstTagTree.Root()->ChildCount());
}

TEST_F(DocumentShapes, CaptionJoinsCaptionChildrenAndFlagsFollowTheElements) {
    TElementRow record{
        0xFF8110, kFlagDisableEdit, {{0xDF8111, kFlagCaption, {}}, {0xDF8112, kFlagCaption, {}}}};
    TElementRow group{0xFF8101, 0, {record}};
    LoadParameterDescription(DescriptionFile({Def(0xFF8101, "Группа"), Def(0xFF8110, "Запись"),
                                              Def(0xDF8111, "Имя", kTypeChar, kFormatAscii),
                                              Def(0xDF8112, "Город", kTypeChar, kFormatAscii)},
                                             {}, {group}));
    // The city comes first in the stream, but the caption must follow the order of the elements,
    // name and then city.
    LoadParameters(Tlv(0xFF8110, Cat({Tlv(0xDF8112, Oem("Москва")), Tlv(0xDF8111, Oem("Касса"))})));
    TTreeNode* node = form.vstTagTree.GetFirst()->FirstChild();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("Касса. Москва", node->Data()->caption);
    EXPECT_EQ(kFlagDisableEdit, node->Data()->flags);
    // The children inherit DISABLE EDIT from their record, not its high byte.
    EXPECT_EQ(kFlagCaption | kFlagDisableEdit, node->FirstChild()->Data()->flags);
}

TEST_F(DocumentShapes, TagsOfOneToFourBytesAreSizedAsWritten) {
    // Tag 5A is described twice, directly in the group and inside 70, so each use has to be
    // matched at its own level.
    TElementRow inner{0x5A, 0, {}};
    TElementRow group{
        0xFF8101, 0, {{0x5A, 0, {}}, {0x9F02, 0, {}}, {0xDF818101, 0, {}}, {0x70, 0, {inner}}}};
    LoadParameterDescription(
        DescriptionFile({Def(0xFF8101, "Группа"), Def(0x5A, "Номер", kTypeChar, kFormatHex),
                         Def(0x9F02, "Сумма", kTypeDword, kFormatNum),
                         Def(0xDF818101, "Длинный", kTypeByte, kFormatNum), Def(0x70, "Шаблон")},
                        {}, {group}));
    // The item in 70 has 300 bytes of content, so both its length and that of 70 take three bytes:
    // 82 01 2C and 82 01 30.
    TBytes stream = Cat({Tlv(0x5A, HexBytes("1234")), Tlv(0x9F02, U32(100)), Tlv(0xDF818101, U8(1)),
                         Tlv(0x70, Tlv(0x5A, TBytes(300, 0x11)))});
    LoadParameters(stream);
    EXPECT_EQ(ToHex(stream), ToHex(SaveParameters()));
    uint32_t sized = 0;
    for (TTreeNode* node = form.vstTagTree.GetFirst(); node; node = node->NextSibling()) {
        // The loop meets the group node, whose size counts its items but no header of its own;
        // otherwise the sum would exceed the stream.
        sized += form.GetEncodedSize(&form.vstTagTree, node, TDisabledNodes::Included);
    }
    EXPECT_EQ(stream.size(), sized);
}

}  // namespace
