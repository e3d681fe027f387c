/*
 * Checks how a description is loaded into the structure tree, how lookups, type chains and flag
 * rules answer from it, and how a description is edited as a document itself. Small helpers nest
 * TLV fields into definitions, elements and a whole description, which the form then loads and the
 * tests query. Where a description is the document, LoadDescription comes first, then
 * LoadDocumentStream and, in the round trips, SaveDocumentStream. Loads that show an error need
 * their dialog answer queued beforehand, and a failed load must leave either nothing or the
 * previous document.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/regular_file.h"
#include "core/tests/support/odd_files.h"
#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/model_fixture.h"

namespace {

TBytes Field(uint32_t tag, const TBytes& value) {
    return Tlv(tag, value);
}

// A definition from raw fields, so that widths can be wrong on purpose.
TBytes RawDefinition(std::initializer_list<TBytes> fields) {
    return Tlv(kTagElementDefinition, Cat(fields));
}

// Writes the flags field even when it is zero, after the identifier and before the nested
// children; an element without flags or with a short field has to be built by hand, as FlagRules
// does.
TBytes Element(uint32_t id, uint16_t flags, std::initializer_list<TBytes> children = {}) {
    return Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(id)), Tlv(kTagAccessFlags, U16(flags)),
                                     Cat(children)}));
}

// All three containers are written in a fixed order even when empty, so passing {} still gives a
// container of length zero.
TBytes Description(const TBytes& tags, const TBytes& types, const TBytes& elements) {
    return Tlv(kTagDescriptionRoot,
               Cat({Tlv(kTagTagDefinitions, tags), Tlv(kTagTypeDefinitions, types),
                    Tlv(kTagDataStructure, elements)}));
}

class DescriptionModel : public TModelFixture {
  protected:
    TTreeNode* Tags() {
        TTreeNode* root = form.FindChildByTag(form.StructureTree, nullptr, kTagDescriptionRoot);
        return form.FindChildByTag(form.StructureTree, root, kTagTagDefinitions);
    }
    // Goes down one identifier per level from the element of the document root. A step that fails
    // gives null, and FindDefinition answers null for a null parent, so one missing level makes
    // the whole path null.
    TTreeNode* ElementAt(std::initializer_list<uint32_t> path) {
        TTreeNode* element = form.RootData.element;
        for (uint32_t id : path) {
            element = form.FindDefinition(form.StructureTree, element, id, kTagDataElement);
        }
        return element;
    }
};

// Read as little-endian numbers, all five byte strings are 1, the identifier searched for, so only
// the width tells them apart.
TEST_F(DescriptionModel, FindDefinitionNeedsExactlyFourIdentifierBytes) {
    struct Row {
        TBytes identifier;
        bool found;
    } rows[] = {
        {HexBytes("01"), false},      {HexBytes("0100"), false},       {HexBytes("010000"), false},
        {HexBytes("01000000"), true}, {HexBytes("0100000000"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ToHex(row.identifier));
        LoadParameterDescription(Description(RawDefinition({Field(kTagIdentifier, row.identifier),
                                                            Field(kTagDataType, U32(kTypeByte))}),
                                             {}, Element(0xFF8101, 0)));
        EXPECT_EQ(row.found, form.FindDefinition(form.StructureTree, Tags(), 1,
                                                 kTagElementDefinition) != nullptr);
        // A null parent finds nothing; it does not stand for the top level as it does in
        // FindChildByTag.
        EXPECT_EQ(nullptr,
                  form.FindDefinition(form.StructureTree, nullptr, 1, kTagElementDefinition));
    }
}

TEST_F(DescriptionModel, TypeChains) {
    // Serves type definitions as well, since both kinds are built from the same fields. The type
    // comes as raw bytes so that one row can give it a width of two.
    auto tag = [](uint32_t id, const TBytes& type) {
        return RawDefinition(
            {Field(kTagIdentifier, U32(id)), Field(kTagName, Oem("t")), Field(kTagDataType, type)});
    };
    TBytes tags =
        Cat({tag(0xDF8101, U32(254)), tag(0xDF8102, U32(0x1000)), tag(0xDF8103, U16(2)),
             tag(0xDF8104, U32(0x2000)), RawDefinition({Field(kTagIdentifier, U32(0xDF8105))}),
             tag(0xDF8106, U32(0x3000)), tag(0xDF8107, U32(255))});
    // For DF8102 the chain runs from its type 0x1000 to the definition 0x1000, and from there to
    // 0x1001. That one names kTypeWord, which needs no further definition, so 0x1001 governs.
    TBytes types =
        Cat({tag(0x1000, U32(0x1001)), tag(0x1001, U32(kTypeWord)),
             // 0x3000 -> 0x3001 -> 0x3000: a loop
             tag(0x3000, U32(0x3001)), tag(0x3001, U32(0x3000)), tag(255, U32(kTypeDword))});
    LoadParameterDescription(Description(tags, types, Element(0xFF8101, 0)));
    auto governing = [&](uint32_t t) -> std::string {
        TTreeNode* d = form.FindTypeDefinition(t);
        if (!d) {
            return "null";
        }
        return ToHex(
            form.FindChildByTag(form.StructureTree, d, kTagIdentifier)->Data()->value->bytes.ToVector());
    };
    EXPECT_EQ(ToHex(U32(0xDF8101)), governing(0xDF8101));  // 254 governs by itself
    EXPECT_EQ(ToHex(U32(0x1001)), governing(0xDF8102));    // two links
    EXPECT_EQ("null", governing(0xDF8103));                // DF8003 not 4 bytes
    EXPECT_EQ("null", governing(0xDF8104));                // no such type definition
    EXPECT_EQ("null", governing(0xDF8105));                // no DF8003
    EXPECT_EQ("null", governing(0xDF8106));                // a loop ends
    // 254 and 255 mark the boundary: a type number of 254 ends the chain at the tag's own
    // definition, while 255 is already looked up among the type definitions.
    EXPECT_EQ(ToHex(U32(255)), governing(0xDF8107));       // 255 is a type identifier
    EXPECT_EQ("null", governing(0xDF81FF));                // no tag definition
}

TEST_F(DescriptionModel, FlagRules) {
    // Elements under group FF8101:
    //   FF8110 own 0x0402 { DF8111 own 0x0900 }
    //   FF8120 { A 0x0000, B 0x0000 { 0x0004 } }   FF8130 { B', A' }
    //   FF8140 { 0x0002, 0x0003 }   FF8150 { 0x0800 }   FF8160 { child without DF800A }
    //   FF8170 with a 1-byte DF800A of 0x02
    TBytes noFlags = Tlv(kTagDataElement, Tlv(kTagIdentifier, U32(0xDF8161)));
    // A one-byte field must still read as 0x0002; the absent high byte counts as zero.
    TBytes oneByte = Tlv(kTagDataElement,
                         Cat({Tlv(kTagIdentifier, U32(0xFF8170)), Tlv(kTagAccessFlags, U8(2))}));
    // FF8120 and FF8130 hold the same children in opposite order and must differ: A then B gives
    // 4, B then A gives 0, because each child is first ANDed with the result so far and then adds
    // its nested flags.
    TBytes elements = Element(
        0xFF8101, 0,
        {Element(0xFF8110, 0x0402, {Element(0xDF8111, 0x0900)}),
         Element(0xFF8120, 0,
                 {Element(0xDF8121, 0), Element(0xFF8122, 0, {Element(0xDF8123, 0x0004)})}),
         Element(0xFF8130, 0,
                 {Element(0xFF8122, 0, {Element(0xDF8123, 0x0004)}), Element(0xDF8121, 0)}),
         Element(0xFF8140, 0, {Element(0xDF8141, 0x0002), Element(0xDF8142, 0x0003)}),
         Element(0xFF8150, 0, {Element(0xDF8151, 0x0800)}),
         Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(0xFF8160)), noFlags})), oneByte});
    LoadParameterDescription(Description({}, {}, elements));
    // own is read from the element, child gathered from those below it, inherited taken from the
    // parent. For DF8111 the parent's 0x0402 passes on only its low byte, 0x0002.
    struct Row {
        std::vector<uint32_t> path;
        uint16_t own;
        uint16_t child;
        uint16_t inherited;
    } rows[] = {
        {{0xFF8101, 0xFF8110}, 0x0402, 0x0000, 0x0000},
        {{0xFF8101, 0xFF8110, 0xDF8111}, 0x0900, 0x0000, 0x0002},
        {{0xFF8101, 0xFF8120}, 0x0000, 0x0004, 0x0000},
        {{0xFF8101, 0xFF8130}, 0x0000, 0x0000, 0x0000},
        {{0xFF8101, 0xFF8140}, 0x0000, 0x0002, 0x0000},
        {{0xFF8101, 0xFF8150}, 0x0000, 0x0000, 0x0000},
        {{0xFF8101, 0xFF8160}, 0x0000, 0x0000, 0x0000},
        {{0xFF8101, 0xFF8170}, 0x0002, 0x0000, 0x0000},
    };
    for (const Row& row : rows) {
        TTreeNode* element = form.RootData.element;
        for (uint32_t id : row.path) {
            element = form.FindDefinition(form.StructureTree, element, id, kTagDataElement);
        }
        // Null must stop the test here: GetElementFlags gives 0 for null, so a missing element
        // could pass for a row that expects zeros.
        ASSERT_NE(nullptr, element) << std::hex << row.path.back();
        EXPECT_EQ(row.own, form.GetElementFlags(element)) << std::hex << row.path.back();
        EXPECT_EQ(row.child, form.GetChildFlags(element)) << std::hex << row.path.back();
        EXPECT_EQ(row.inherited, form.GetInheritedFlags(element)) << std::hex << row.path.back();
    }
    EXPECT_EQ(0, form.GetElementFlags(nullptr));
    EXPECT_FALSE(form.HasChildFlag(nullptr, 0xFFFF));
    // HasChildFlag sees the child's 0x0800, although the row for FF8150 expects child flags of 0,
    // because those keep only the low byte.
    EXPECT_TRUE(form.HasChildFlag(ElementAt({0xFF8101, 0xFF8150}), kFlagMultiple));
    EXPECT_FALSE(form.HasChildFlag(ElementAt({0xFF8101, 0xFF8150}), kFlagIdentity));

    // A data node whose element has 0x0900 under an element with 0x0402.
    TvstNodeData data;
    data.element = ElementAt({0xFF8101, 0xFF8110, 0xDF8111});
    auto node = form.vstTagTree.AddChild(nullptr, std::make_unique<TvstNodeData>(std::move(data)));
    // Own flags 0x0900 joined with the inherited low byte of 0x0402, which is 0x0002, give 0x0902;
    // the parent's 0x0400 does not pass down.
    EXPECT_EQ(0x0902, form.ComputeNodeFlags(node));
    EXPECT_EQ(0, form.ComputeNodeFlags(nullptr));
}

TEST_F(DescriptionModel, StructureDisplay) {
    // In Description mode the structure tree receives the meta-description, which describes the
    // description format itself, so its first tag definition can be used to check the columns.
    form.LoadDescription(TDocumentMode::Description);
    TTreeNode* tags = Tags();
    TTreeNode* identifier =
        form.FindChildByTag(form.StructureTree, tags->FirstChild(), kTagIdentifier);
    EXPECT_EQ("(DF8001)  Идентификатор", form.vstStrucTreeGetText(identifier, 0));
    EXPECT_EQ("DF8001", form.vstStrucTreeGetText(identifier, 1));
    EXPECT_EQ("", form.vstStrucTreeGetText(identifier, 2));
    // The lambda expands the node while the arguments are evaluated, so the image index is asked
    // for a node that is already expanded.
    EXPECT_EQ(1, form.vstTagTreeGetImageIndex(
                     &form.vstStrucTree,
                     [&] {
                         form.vstStrucTree.SetExpanded(tags, true);
                         return tags;
                     }(),
                     0));
}

TEST_F(DescriptionModel, LoadOutcomes) {
    struct Row {
        const char* name;
        std::optional<TBytes> file;  // none: missing
        TDocumentMode mode;          // document mode afterwards
        bool loaded;
        bool message;
        std::optional<coretest::TOddFile> odd = std::nullopt;  // in place of the file
        std::string reason = "";                               // the message's last line
    } rows[] = {
        {"missing", std::nullopt, TDocumentMode::None, false, true},
        // As a missing file, but saying why.
        {"fifo", std::nullopt, TDocumentMode::None, false, true, coretest::TOddFile::Fifo,
         "это не обычный файл"},
        {"devzero", std::nullopt, TDocumentMode::None, false, true, coretest::TOddFile::DevZeroLink,
         "это не обычный файл"},
        {"large", std::nullopt, TDocumentMode::None, false, true, coretest::TOddFile::BeyondLimit,
         "файл больше допустимых 512 МиБ"},
        {"empty", TBytes{}, TDocumentMode::None, false, true},
        {"valid", TerminalDescription(), TDocumentMode::Parameters, true, false},
        // Nesting beyond the load's bound fails the description as a whole.
        {"failing",
         [] {
             TBytes element = Tlv(kTagDataElement, Tlv(kTagIdentifier, U32(0xDF8101)));
             // Builds from the inside out: each pass wraps the element so far in another one,
             // which carries the depth past kMaxLoadDepth.
             for (int i = 0; i < TKorvelForm::kMaxLoadDepth + 5; ++i) {
                 element = Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(0xFF8101)), element}));
             }
             return Tlv(kTagDescriptionRoot, Tlv(kTagDataStructure, element));
         }(),
         TDocumentMode::None, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new form for each row, so that the state checked below comes from this load and not
        // from an earlier one.
        TKorvelForm fresh;
        std::string path = TempPath(std::string(row.name) + ".tli");
        if (row.file) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(row.file->data()),
                       static_cast<std::streamsize>(row.file->size()));
        }
        if (row.odd) {
            coretest::MakeOddFile(path, *row.odd, kMaxParameterFileBytes);
        }
        fresh.DescriptionPath = path;
        // The scripted UI keeps its calls from all rows, so the count before the load is needed to
        // tell that this row added exactly one.
        size_t messages = ui.CallsOf(TScriptedUi::TCallKind::Message).size();
        if (row.message) {
            // The answer must be queued before the load, because the message appears inside
            // LoadDescription.
            ui.AnswerMessage(TDialogResult::Ok);
            EXPECT_THROW(fresh.LoadDescription(TDocumentMode::Parameters), EAbort);
            auto calls = ui.CallsOf(TScriptedUi::TCallKind::Message);
            ASSERT_EQ(messages + 1, calls.size());
            EXPECT_EQ(0u,
                      calls.back().text.find("Ошибка открытия файла описания параметров\n" + path +
                                             (row.reason.empty() ? "" : "\n" + row.reason)))
                << calls.back().text;
            EXPECT_EQ(TMessageKind::Error, calls.back().messageKind);
        } else {
            fresh.LoadDescription(TDocumentMode::Parameters);
        }
        // A failed load has to leave no partial structure: no mode, no root element and an empty
        // tree. On either outcome both tree pointers end on the form's own trees.
        EXPECT_EQ(row.mode, fresh.DocumentMode);
        EXPECT_EQ(row.loaded ? 1 : 0, fresh.StructureLoaded);
        EXPECT_EQ(row.loaded, fresh.RootData.element != nullptr);
        EXPECT_EQ(row.loaded, fresh.vstStrucTree.GetFirst() != nullptr);
        EXPECT_EQ(&fresh.vstStrucTree, fresh.StructureTree);
        EXPECT_EQ(&fresh.vstTagTree, fresh.DataTree);
    }
}

TEST_F(DescriptionModel, ElementsNestInThemselvesAndKeepWhatTheyHold) {
    // FF8101 holds a name, which the meta-description knows only for tag definitions, and a
    // nested element.
    TBytes elements =
        Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(0xFF8101)), Tlv(kTagName, Oem("extra")),
                                  Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(0xDF8101)),
                                                            Tlv(kTagAccessFlags, U16(0x0200))}))}));
    LoadParameterDescription(Description(
        RawDefinition({Field(kTagIdentifier, U32(0xDF8101)), Field(kTagName, Oem("Имя")),
                       Field(kTagDataType, U32(kTypeChar))}),
        {}, elements));
    EXPECT_EQ(TDocumentMode::Parameters, form.DocumentMode);
    TTreeNode* group = ElementAt({0xFF8101});
    ASSERT_NE(nullptr, group);
    TTreeNode* extra = form.FindChildByTag(form.StructureTree, group, kTagName);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(ToHex(Oem("extra")), ToHex(extra->Data()->value->bytes.ToVector()));
    TTreeNode* name = ElementAt({0xFF8101, 0xDF8101});
    ASSERT_NE(nullptr, name);
    // The record's flags mirror the DF800A value of the file, and the caption comes from the tag
    // definition with the same identifier, DF8101.
    EXPECT_EQ(0x0200, name->Data()->flags);
    EXPECT_EQ("Имя", name->Data()->caption);
    // Element links of the loaded structure do not point into the freed meta-description.
    for (TTreeNode* node = form.vstStrucTree.GetFirst(); node;
         node = form.vstStrucTree.GetNext(node)) {
        EXPECT_EQ(nullptr, node->Data()->element);
    }
}

TEST_F(DescriptionModel, AnElementsNameIsEditedAndSavedBackWhole) {
    const TBytes file = HexBytes(
        "ff800140ff800219ff800515df8001040101df00df80020158df80030401000000ff800300ff80041bff8007"
        "17df8001040101df00df800a020000df8002056578747261");
    // The meta-description must be in place first: it governs the file, which is loaded next as an
    // ordinary document into vstTagTree.
    form.LoadDescription(TDocumentMode::Description);
    form.LoadDocumentStream(TDocumentKind::Description, std::span<const uint8_t>(file),
                            TMergeMode::Replace);
    EXPECT_EQ(0u, form.LastLoad.itemsLeftOut);
    TTreeNode* structure =
        form.FindChildByTag(&form.vstTagTree, form.vstTagTree.GetFirst(), kTagDataStructure);
    ASSERT_NE(nullptr, structure);
    TTreeNode* name = form.FindChildByTag(&form.vstTagTree, structure->FirstChild(), kTagName);
    ASSERT_NE(nullptr, name);
    EXPECT_EQ("Наименование", name->Data()->caption);
    EXPECT_EQ("extra", name->Data()->valueText);
    MemoryStream saved;
    form.SaveDocumentStream(saved, TSelection::Document);
    // Everything comes back but the empty list of types (FF8003 00), which holds no data and is
    // hidden as every empty constructed item is.
    EXPECT_EQ(ToHex(HexBytes("ff80013cff800219ff800515df8001040101df00df80020158df80030401000000"
                             "ff80041bff800717df8001040101df00df800a020000df8002056578747261")),
              ToHex(saved.Bytes()));
    TTreeNode* types =
        form.FindChildByTag(&form.vstTagTree, form.vstTagTree.GetFirst(), kTagTypeDefinitions);
    ASSERT_NE(nullptr, types);
    // The container omitted from the saved bytes stays in the tree as a disabled node, so it can
    // still be found.
    EXPECT_TRUE(types->Disabled());
}

TEST_F(DescriptionModel, AnElementHoldingATagTheMetaDescriptionLacksIsRefused) {
    // A name inside an element is accepted because the meta-description knows that tag elsewhere;
    // DF9901 is a tag it does not know, so the whole load is refused.
    TBytes elements =
        Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(0xFF8101)), Tlv(0xDF9901, U8(1))}));
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_THROW(LoadParameterDescription(Description({}, {}, elements)), EAbort);
    auto calls = ui.CallsOf(TScriptedUi::TCallKind::Message);
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::string::npos, calls.back().text.find("\n\nНе найдено описание тэга"));
    EXPECT_EQ(0, form.StructureLoaded);
}

TEST_F(DescriptionModel, DescriptionEditingLoadsAndSavesAFileBackWhole) {
    TBytes file = TerminalDescription();
    form.LoadDescription(TDocumentMode::Description);
    form.LoadDocumentStream(TDocumentKind::Description, std::span<const uint8_t>(file),
                            TMergeMode::Replace);
    EXPECT_EQ(TDocumentMode::Description, form.DocumentMode);
    EXPECT_EQ(kTagDescriptionRoot, form.vstTagTree.GetFirst()->Data()->tag);
    MemoryStream saved;
    form.SaveDocumentStream(saved, TSelection::Document);
    EXPECT_EQ(ToHex(file), ToHex(saved.Bytes()));
    // Element captions come from the file's own tag definitions.
    TTreeNode* structure =
        form.FindChildByTag(&form.vstTagTree, form.vstTagTree.GetFirst(), kTagDataStructure);
    ASSERT_NE(nullptr, structure);
    EXPECT_EQ("Терминал", structure->FirstChild()->Data()->caption);
    // An element being edited takes its flags from its DF800A value.
    TTreeNode* cards = structure->FirstChild()->NextSibling();
    TTreeNode* card = form.FindDefinition(&form.vstTagTree, cards, 0xFF8110, kTagDataElement);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(kFlagMultiple, card->Data()->flags);
    EXPECT_EQ("Карта", card->Data()->caption);
}

TEST_F(DescriptionModel, NestingDeeperThanTheBoundFailsTheLoadAndKeepsTheDocument) {
    TBytes file = TerminalDescription();
    form.LoadDescription(TDocumentMode::Description);
    form.LoadDocumentStream(TDocumentKind::Description, std::span<const uint8_t>(file),
                            TMergeMode::Replace);
    const std::string before = Dump(form.vstTagTree);
    // Levels: the stream, FF8001's value, FF8004's value, then the value of each element; the
    // innermost element holds only its DF8001.
    auto nested = [](int wrappers) {
        // A count of n wrappers gives n + 1 elements, hence n + 4 levels with the stream, FF8001
        // and FF8004 in front.
        TBytes element = Tlv(kTagDataElement, Tlv(kTagIdentifier, U32(0xDF8101)));
        for (int i = 0; i < wrappers; ++i) {
            element = Tlv(kTagDataElement, Cat({Tlv(kTagIdentifier, U32(0xFF8101)), element}));
        }
        return Tlv(kTagDescriptionRoot, Tlv(kTagDataStructure, element));
    };
    // By that count, kMaxLoadDepth - 4 wrappers make exactly kMaxLoadDepth levels, the deepest
    // load allowed.
    TBytes deepest = nested(TKorvelForm::kMaxLoadDepth - 4);
    form.LoadDocumentStream(TDocumentKind::Description, std::span<const uint8_t>(deepest),
                            TMergeMode::Replace);
    // Two nodes for FF8001 and FF8004, then an element and its DF8001 for each of the
    // kMaxLoadDepth - 3 elements. A load that cut off the innermost levels would give a smaller
    // count.
    EXPECT_EQ(static_cast<size_t>(2 + 2 * (TKorvelForm::kMaxLoadDepth - 3)),
              form.vstTagTree.TotalCount());
    // Puts the first document back, since the deep one replaced it and the final comparison is
    // against the first one's dump.
    form.LoadDocumentStream(TDocumentKind::Description, std::span<const uint8_t>(file),
                            TMergeMode::Replace);
    // One wrapper more is one level over the bound.
    TBytes tooDeep = nested(TKorvelForm::kMaxLoadDepth - 3);
    // Caught by hand to check the message text too; ADD_FAILURE covers the case where nothing is
    // thrown.
    try {
        form.LoadDocumentStream(TDocumentKind::Description, std::span<const uint8_t>(tooDeep),
                                TMergeMode::Replace);
        ADD_FAILURE() << "a load deeper than the bound succeeded";
    } catch (const EPlainException& error) {
        EXPECT_STREQ("Превышена допустимая глубина вложенности элементов данных", error.what());
    }
    EXPECT_EQ(before, Dump(form.vstTagTree));
}

TEST_F(DescriptionModel, MutatedDescriptionsLoadOrFailWhole) {
    TBytes seed = TerminalDescription();
    // A fixed seed repeats the same mutations in each run, so a failing round can be reproduced
    // from its number.
    std::mt19937 random(4242);
    for (int round = 0; round < 150; ++round) {
        TBytes mutated = seed;
        for (int e = 0; e < 3; ++e) {
            // The size is taken anew for each change, because an erased byte shortens the array.
            size_t at = random() % mutated.size();
            // Overwriting keeps the length, while erasing shifts everything after it, so the
            // enclosing TLV lengths no longer match their contents.
            if (random() % 2) {
                mutated[at] = static_cast<uint8_t>(random());
            } else {
                mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        TKorvelForm fresh;
        std::string path = TempPath("mutated.tli");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(mutated.data()),
                   static_cast<std::streamsize>(mutated.size()));
        fresh.DescriptionPath = path;
        ui.AnswerMessage(TDialogResult::Ok);
        try {
            fresh.LoadDescription(TDocumentMode::Parameters);
            EXPECT_EQ(TDocumentMode::Parameters, fresh.DocumentMode);
        } catch (const EAbort&) {
            // Two outcomes are allowed: a complete load, or a failure that leaves no mode and no
            // structure. A half-loaded tree would be caught here.
            EXPECT_EQ(TDocumentMode::None, fresh.DocumentMode) << "round " << round;
            EXPECT_EQ(nullptr, fresh.vstStrucTree.GetFirst()) << "round " << round;
        }
        // Whatever loaded governs a parameter set without reading past anything.
        TBytes set = Cat({Tlv(0xDF8101, Oem("T")), Tlv(0xDF8102, U16(3)),
                          Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(1)), Tlv(0xDF8114, U32(5))}))});
        // The set is loaded even after a failed description. An EPlainException is an accepted
        // refusal; an exception of an unrelated type would fail the test.
        try {
            fresh.LoadDocumentStream(TDocumentKind::Current, std::span<const uint8_t>(set),
                                     TMergeMode::Replace);
        } catch (const EPlainException&) {
        }
    }
}

}  // namespace
