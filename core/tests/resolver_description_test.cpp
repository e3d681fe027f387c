// TlvResolver answers from parameter descriptions: every definition typed and named from its own
// fields, the first definition of a tag deciding, and the same answers whether the description
// file is binary TLV or XML.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/tag_resolver.h"
#include "core/tag_visitor.h"
#include "core/tests/xml_test_helpers.h"
#include "core/tlv_defs.h"
#include "core/xml_param_file.h"

using namespace xmltest;

namespace {

// One tag definition record; absent fields are left out.
struct Fields {
    Bytes identifier;                 // DF8001 value (empty: absent)
    // Optional, because an empty name and a missing one behave differently: the first still gives
    // a description record, the second none.
    std::optional<std::string> name;  // DF8002, code page 866
    Bytes dataType;                   // DF8003
    Bytes format;                     // DF8004
    Bytes minLength;                  // DF8006
};

// Builds one FF8005 record. The add helper skips empty fields, so the name is appended separately
// to let an empty DF8002 item through.
Bytes Definition(const Fields& f) {
    Bytes value;
    auto add = [&value](uint32_t tag, const Bytes& field) {
        if (!field.empty()) {
            Bytes item = Item(tag, field);
            value.insert(value.end(), item.begin(), item.end());
        }
    };
    add(kTagIdentifier, f.identifier);
    if (f.name) {
        Bytes item = Item(kTagName, Text(*f.name));
        value.insert(value.end(), item.begin(), item.end());
    }
    add(kTagDataType, f.dataType);
    add(kTagDataFormat, f.format);
    add(kTagMinLength, f.minLength);
    return Item(kTagElementDefinition, value);
}

// Wraps the definitions in a whole description, type definitions after tag definitions, which is
// the order the first-wins tests depend on.
Bytes Description(const std::vector<Bytes>& tagDefinitions, const std::vector<Bytes>& types = {}) {
    Bytes tags;
    for (const Bytes& d : tagDefinitions) {
        tags.insert(tags.end(), d.begin(), d.end());
    }
    Bytes typeDefinitions;
    for (const Bytes& d : types) {
        typeDefinitions.insert(typeDefinitions.end(), d.begin(), d.end());
    }
    // The structure names 9F02 in a data element, not in a definition record. It must therefore
    // add no type and no record; the case with a three-byte identifier would fail if it did.
    Bytes structure =
        Item(kTagDataElement,
             Join({Item(kTagIdentifier, U32(0x9F02)), Item(kTagAccessFlags, HexBytes("0004"))}));
    return Item(kTagDescriptionRoot,
                Join({Item(kTagTagDefinitions, tags), Item(kTagTypeDefinitions, typeDefinitions),
                      Item(kTagDataStructure, structure)}));
}

Bytes B(uint8_t value) {
    return Bytes{value};
}

// The description written as a binary file and as an XML parameter file (saved with the
// resolver for description documents); both must give the same resolver.
class DescriptionFiles {
  public:
    // The XML form is made by saving the same bytes with the fixed-type resolver, so a difference
    // between the two answers points to saving or loading the XML, not to the test data.
    explicit DescriptionFiles(const Bytes& description) {
        binary_ = dir_.File("desc.tli");
        coretest::WriteFileBytes(binary_, description);
        xml_ = dir_.File("desc.xml");
        std::unique_ptr<ITagResolver> tli(NewTliResolver());
        EXPECT_EQ(kXmlOk, Save(description, tli.get(), xml_));
        EXPECT_TRUE(XmllintAccepts(xml_));
    }
    // The binary file comes first; a test that needs just one form takes index 0.
    std::vector<std::string> Paths() const { return {binary_, xml_}; }

  private:
    TempDir dir_;
    std::string binary_;
    std::string xml_;
};

std::unique_ptr<ITagResolver> Resolve(const std::string& path) {
    // The constructor reports 0, 6 or 10, so 99 shows up if the code is never set.
    uint8_t code = 99;
    // Keeps messages from the reading attempt out of the test log. The capture has to be ended
    // before the next one starts, as gtest allows one at a time.
    testing::internal::CaptureStderr();
    std::unique_ptr<ITagResolver> resolver(NewTlvResolver(path, &code));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, code) << path;
    return resolver;
}

// One definition record and the answers expected for its tag. A null recordName means that GetInfo
// and GetName must both find nothing, in which case rowWidth is not checked.
struct DefinitionCase {
    const char* name;
    Fields fields;
    uint32_t tag;
    uint8_t type;
    const char* recordName;  // 1251; null when no record
    int32_t rowWidth;
};

// The same word in both pages: 0x91 moves by 0x40 to 0xD1 and 0xE3 by 0x10 to 0xF3. Using it
// proves that the name was converted and not just copied.
const char kSumma866[] = "\x91\xE3\xAC\xAC\xA0";   // Сумма
const char kSumma1251[] = "\xD1\xF3\xEC\xEC\xE0";  // Сумма

// The rows cover how type and format combine. CHAR shown as hex fits no rule and stays untyped,
// whereas a dword shown as hex is unsigned, since integer types look only for the ip format. A
// format of 2 is enough for unsigned even without a data type. Numbers need 1, 2 or 4 bytes: three
// bytes in the identifier discard the whole record, three in the data type discard just that
// field. Values are little-endian, so 09 00 gives row width 9.
const DefinitionCase kDefinitionCases[] = {
    {"WordShownAsNumber",
     {U32(0x9F02), kSumma866, U32(3), B(2), {}},
     0x9F02,
     kXmlUnsigned,
     kSumma1251,
     0},
    {"WordShownAsIp", {U32(0x9F02), kSumma866, U32(3), B(5), {}}, 0x9F02, kXmlIp, kSumma1251, 0},
    {"CharWithoutFormat",
     {U32(0x9F02), kSumma866, U32(1), {}, {}},
     0x9F02,
     kXmlString,
     kSumma1251,
     0},
    {"CharAsAscii", {U32(0x9F02), "Name", U32(1), B(1), {}}, 0x9F02, kXmlString, "Name", 0},
    {"CharShownAsNumber", {U32(0x9F02), "N", U32(1), B(2), {}}, 0x9F02, kXmlUnsigned, "N", 0},
    {"CharShownAsHex", {U32(0x9F02), "N", U32(1), B(4), {}}, 0x9F02, kXmlUntyped, "N", 0},
    {"ByteWithoutFormat", {U32(0x9F02), "N", U32(2), {}, {}}, 0x9F02, kXmlUnsigned, "N", 0},
    {"DwordShownAsHex", {U32(0x9F02), "N", U32(4), B(4), {}}, 0x9F02, kXmlUnsigned, "N", 0},
    {"CustomTypeDF16",
     {U32(0xDF16), "Table", U32(0xDFFF01), {}, HexBytes("0900")},
     0xDF16,
     kXmlBinTable,
     "Table",
     9},
    {"CustomTypeOtherTag", {U32(0x9F10), "T", U32(0xDFFF01), {}, {}}, 0x9F10, kXmlUntyped, "T", 0},
    {"NoDataType", {U32(0x9F02), "N", U32(0), {}, {}}, 0x9F02, kXmlUntyped, "N", 0},
    {"NumberWithoutDataType", {U32(0x9F02), "N", {}, B(2), {}}, 0x9F02, kXmlUnsigned, "N", 0},
    {"NameOnly", {U32(0x9F02), "N", {}, {}, {}}, 0x9F02, kXmlUntyped, "N", 0},
    {"NoName", {U32(0x9F02), std::nullopt, U32(1), {}, {}}, 0x9F02, kXmlString, nullptr, 0},
    {"EmptyName", {U32(0x9F02), "", U32(3), {}, {}}, 0x9F02, kXmlUnsigned, "", 0},
    {"TwoByteIdentifier", {HexBytes("029F"), "N", U32(3), {}, {}}, 0x9F02, kXmlUnsigned, "N", 0},
    {"ThreeByteIdentifier",
     {HexBytes("029F00"), "N", U32(3), {}, {}},
     0x9F02,
     kXmlUntyped,
     nullptr,
     0},
    {"ThreeByteDataType",
     {U32(0x9F02), "N", HexBytes("010000"), {}, {}},
     0x9F02,
     kXmlUntyped,
     "N",
     0},
    {"RecordFields",
     {U32(0x9F02), "N", U32(3), {}, HexBytes("0400")},
     0x9F02,
     kXmlUnsigned,
     "N",
     4},
};

// Runs the test below once for each row of the table.
class ResolverDefinition : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(ResolverDefinition, TypeAndRecordFromBinaryAndXml) {
    const DefinitionCase& c = GetParam();
    // One definition at a time, so whatever the resolver knows about the tag must come from this
    // record.
    DescriptionFiles files(Description({Definition(c.fields)}));
    for (const std::string& path : files.Paths()) {
        std::unique_ptr<ITagResolver> resolver = Resolve(path);
        ASSERT_NE(nullptr, resolver);
        EXPECT_EQ(c.type, resolver->GetType(c.tag)) << path;
        const FullTagInfo* info = resolver->GetInfo(c.tag);
        // A marker value, to show that GetName leaves its output alone when the tag has no name.
        std::string name = "unchanged";
        if (c.recordName == nullptr) {
            EXPECT_EQ(nullptr, info) << path;
            EXPECT_FALSE(resolver->GetName(c.tag, name));
            EXPECT_EQ("unchanged", name);
            // Without a record there is nothing more to compare for this file; the loop goes on
            // with the other form.
            continue;
        }
        ASSERT_NE(nullptr, info) << path;
        EXPECT_EQ(c.recordName, info->name);
        EXPECT_EQ(c.rowWidth, info->rowWidth);
        // Both numbers come from the same DF8006 field, so one expected value serves for the two.
        EXPECT_EQ(c.rowWidth, info->length);
        EXPECT_TRUE(resolver->GetName(c.tag, name));
        EXPECT_EQ(c.recordName, name);
        // The description's own reserved tags are not described.
        EXPECT_EQ(kXmlUntyped, resolver->GetType(kTagIdentifier));
        EXPECT_EQ(nullptr, resolver->GetInfo(kTagElementDefinition));
    }
}

// gtest builds the test names from these strings, so they must be unique and contain just letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Definitions, ResolverDefinition, ::testing::ValuesIn(kDefinitionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each definition is typed and named from its own fields only: the first record has no format
// and no name, the second has both, and nothing of the second reaches the first.
TEST(ResolverDescription, FieldsNeverLeakBetweenRecords) {
    DescriptionFiles files(
        Description({Definition({U32(0x9F02), std::nullopt, U32(1), {}, {}}),
                     Definition({U32(0x9F03), "Second", U32(3), B(2), HexBytes("0200")})}));
    for (const std::string& path : files.Paths()) {
        std::unique_ptr<ITagResolver> resolver = Resolve(path);
        // With the second record's format 2 the CHAR tag would come out as unsigned; string shows
        // that the search stopped at the record's end.
        EXPECT_EQ(kXmlString, resolver->GetType(0x9F02)) << path;
        // A leaked name would create a record called "Second" for this tag.
        EXPECT_EQ(nullptr, resolver->GetInfo(0x9F02)) << path;
        EXPECT_EQ(kXmlUnsigned, resolver->GetType(0x9F03)) << path;
        ASSERT_NE(nullptr, resolver->GetInfo(0x9F03));
        EXPECT_EQ("Second", resolver->GetInfo(0x9F03)->name);
    }
}

// The second definition alone would give an ip type and another name. The type list and the record
// map each keep their first entry, so both are checked.
TEST(ResolverDescription, FirstDefinitionOfATagDecides) {
    DescriptionFiles files(Description({Definition({U32(0x9F02), "First", U32(1), {}, {}}),
                                        Definition({U32(0x9F02), "Second", U32(3), B(5), {}})}));
    for (const std::string& path : files.Paths()) {
        std::unique_ptr<ITagResolver> resolver = Resolve(path);
        EXPECT_EQ(kXmlString, resolver->GetType(0x9F02));
        ASSERT_NE(nullptr, resolver->GetInfo(0x9F02));
        EXPECT_EQ("First", resolver->GetInfo(0x9F02)->name);
        // The record's data type must come from the same definition as its name, not from the
        // later one.
        EXPECT_EQ(kTypeChar, resolver->GetInfo(0x9F02)->dataType);
    }
}

// Type definitions are records too; the tag definitions stand first and win.
TEST(ResolverDescription, TagDefinitionsBeatTypeDefinitions) {
    // DFFF01 is defined in both places with different types and names, so the answer tells which
    // one was used.
    DescriptionFiles files(
        Description({Definition({U32(0xDFFF01), "Tag", U32(1), {}, {}})},
                    {Definition({U32(0xDFFF01), "Type", U32(3), B(2), HexBytes("0900")}),
                     Definition({U32(0xDFFF02), "Other type", U32(2), {}, {}})}));
    for (const std::string& path : files.Paths()) {
        std::unique_ptr<ITagResolver> resolver = Resolve(path);
        EXPECT_EQ(kXmlString, resolver->GetType(0xDFFF01));
        EXPECT_EQ("Tag", resolver->GetInfo(0xDFFF01)->name);
        // Defined among the types alone; this shows that type definitions are read at all and that
        // the first tag did not win merely because they were skipped.
        EXPECT_EQ(kXmlUnsigned, resolver->GetType(0xDFFF02));
    }
}

// Bytes inside cases and values are never read as definitions.
TEST(ResolverDescription, CaseValuesAreNotDefinitions) {
    // A complete, valid definition record, so it would be accepted if the walk ever reached it.
    Bytes inner = Definition({U32(0x9F05), "Hidden", U32(3), {}, {}});
    Bytes record =
        Item(kTagElementDefinition,
             Join({Item(kTagIdentifier, U32(0x9F02)), Item(kTagName, Text("N")),
                   Item(kTagVariantCase,
                        Join({Item(kTagVariantText, Text("Case")), Item(kTagVariantValue, inner)})),
                   Item(kTagDataType, U32(2))}));
    DescriptionFiles files(Description({record}));
    for (const std::string& path : files.Paths()) {
        std::unique_ptr<ITagResolver> resolver = Resolve(path);
        // The data type stands after the case in the record, so the field search has to step over
        // the case to find it.
        EXPECT_EQ(kXmlUnsigned, resolver->GetType(0x9F02));
        // 9F05 exists only inside the variant value. The walk enters constructed items alone, so
        // those bytes remain plain data.
        EXPECT_EQ(kXmlUntyped, resolver->GetType(0x9F05));
        EXPECT_EQ(nullptr, resolver->GetInfo(0x9F05));
    }
}

// A parameter set saved with the resolver of its description is typed by it and reads back.
TEST(ResolverDescription, ParameterSetSavedWithItsDescription) {
    // One tag for each of the types string, unsigned, ip and bintable; the row width of 9 belongs
    // to DF16.
    DescriptionFiles files(
        Description({Definition({U32(0xDF01), kSumma866, U32(1), {}, {}}),
                     Definition({U32(0xDF02), "Port", U32(3), B(2), {}}),
                     Definition({U32(0xDF03), "Host", U32(4), B(5), {}}),
                     Definition({U32(0xDF16), "Rows", U32(0xDFFF01), {}, HexBytes("0900")})}));
    // The values fit the types: 50 00 is 80 in little-endian order, 7F 00 00 01 is an address in
    // reading order, and the DF16 value is exactly one row of nine bytes. Two of the tags sit
    // inside E1, so nested items are typed too.
    Bytes set = Join(
        {Item(0xDF01, Text("\x8C\xA0\xA3\xA0\xA7\xA8\xAD")),
         Item(0xE1, Join({Item(0xDF02, HexBytes("5000")), Item(0xDF03, HexBytes("7F000001"))})),
         Item(0xDF16, HexBytes("12345678876543210A"))});
    TempDir dir;
    std::string path = dir.File("set.xml");
    std::unique_ptr<ITagResolver> resolver = Resolve(files.Paths()[0]);
    ASSERT_EQ(kXmlOk, Save(set, resolver.get(), path));
    std::string text = ReadText(path);
    // The tag's name goes into the XML as a comment, in code page 1251 although the description
    // held it in 866.
    EXPECT_NE(std::string::npos, text.find("<!--\xD1\xF3\xEC\xEC\xE0-->"));
    // The stored length is what lets 80 be restored as the two bytes 50 00 and not as one.
    EXPECT_NE(std::string::npos, text.find("type=\"unsigned\" length=\"2\""));
    EXPECT_NE(std::string::npos, text.find("<value>80</value>"));
    EXPECT_NE(std::string::npos, text.find("<value>127.0.0.1</value>"));
    EXPECT_NE(std::string::npos, text.find("type=\"bintable\""));
    EXPECT_TRUE(XmllintAccepts(path));
    // Loading gets no resolver: the types written into the file must be enough to rebuild the
    // bytes.
    Loaded loaded = Load(path);
    ASSERT_EQ(kXmlOk, loaded.code);
    EXPECT_EQ(ToHex(set), ToHex(loaded.bytes));
}

TEST(ResolverTli, FixedTypesNoNames) {
    std::unique_ptr<ITagResolver> resolver(NewTliResolver());
    ASSERT_NE(nullptr, resolver);
    // Four of these tags are expected to be untyped, including the description's own format field,
    // so the list also pins down what the resolver leaves open.
    const std::pair<uint32_t, uint8_t> expected[] = {
        {kTagIdentifier, kXmlHex},       {kTagName, kXmlString},
        {kTagDataType, kXmlHex},         {kTagMinLength, kXmlUnsigned},
        {kTagVariantText, kXmlString},   {kTagDataFormat, kXmlUntyped},
        {kTagVariantValue, kXmlUntyped}, {0x9F02, kXmlUntyped}};
    for (const auto& [tag, type] : expected) {
        EXPECT_EQ(type, resolver->GetType(tag)) << std::hex << tag;
        std::string name;
        // Even typed tags have no name or record here, so callers must cope with false and null
        // from this resolver.
        EXPECT_FALSE(resolver->GetName(tag, name));
        EXPECT_EQ(nullptr, resolver->GetInfo(tag));
    }
}

TEST(ResolverTypedTags, FirstEntryDecides) {
    // Created directly, the resolver starts with an empty type list, and the concrete class is
    // needed because the interface has no AddTypedTag.
    TliResolver resolver;
    resolver.AddTypedTag(0x5A, kXmlIp);
    resolver.AddTypedTag(0x5A, kXmlString);
    EXPECT_EQ(kXmlIp, resolver.GetType(0x5A));
    // A tag that was never added gives kXmlUntyped, not an error.
    EXPECT_EQ(kXmlUntyped, resolver.GetType(0x5B));
}

// Visitors and resolvers are deleted through their interfaces.
static_assert(std::has_virtual_destructor_v<ITagVisitor>);
static_assert(std::has_virtual_destructor_v<ITagResolver>);

// Notes the tag of each item it is shown. The vector belongs to the test and must outlive the
// visitor.
class RecordingVisitor : public ITagVisitor {
  public:
    explicit RecordingVisitor(std::vector<uint32_t>* seen) : seen_(seen) {}
    void Visit(const TlvItem& item) override { seen_->push_back(item.tag); }

  private:
    std::vector<uint32_t>* seen_;
};

TEST(ResolverVisiting, EveryItemInDocumentOrder) {
    // E1 holds a second constructed item between two primitive ones, so the expected order proves
    // that E2's child comes before 5C.
    Bytes run =
        Join({Item(0xE1, Join({Item(0x5A, HexBytes("01")), Item(0xE2, Item(0x5B, HexBytes("02"))),
                               Item(0x5C, HexBytes("03"))})),
              Item(0x5D, Item(0x5E, HexBytes("04")))});
    std::vector<uint32_t> seen;
    TagVisitiorCollection collection;
    collection.Add(std::make_unique<RecordingVisitor>(&seen));
    // Both members write to one vector, so the doubled tags show that an item reaches all members
    // before the walk moves on.
    collection.Add(std::make_unique<RecordingVisitor>(&seen));
    EXPECT_EQ(0, VisitTlvItems(BufferOver(run), collection));
    // Each item twice (two members, in order); 5D is primitive, so its value is not visited.
    EXPECT_EQ((std::vector<uint32_t>{0xE1, 0xE1, 0x5A, 0x5A, 0xE2, 0xE2, 0x5B, 0x5B, 0x5C, 0x5C,
                                     0x5D, 0x5D}),
              seen);
}

TEST(ResolverVisiting, GetTagNumberReadsOneTwoOrFourBytes) {
    // 5A and 5B lie inside E1 and the others on the top level, which tests the search at both
    // depths.
    Bytes run =
        Join({Item(0xE1, Join({Item(0x5A, HexBytes("0102")), Item(0x5B, HexBytes("010203"))})),
              Item(0x5C, HexBytes("78563412")), Item(0x5D, HexBytes("FF"))});
    TlvBuffer buffer = BufferOver(run);
    uint32_t number = 7;
    EXPECT_TRUE(GetTagNumber(buffer, 0x5A, &number));
    // Bytes 01 02 read as little-endian give 0x0201.
    EXPECT_EQ(0x0201u, number);
    EXPECT_TRUE(GetTagNumber(buffer, 0x5C, &number));
    EXPECT_EQ(0x12345678u, number);
    EXPECT_TRUE(GetTagNumber(buffer, 0x5D, &number));
    EXPECT_EQ(0xFFu, number);
    // Set back to a known value, so that a write by either failing call below would be noticed.
    number = 7;
    // The tag exists but has three bytes; the next call asks for a tag that is absent. Both must
    // fail in the same way.
    EXPECT_FALSE(GetTagNumber(buffer, 0x5B, &number));
    EXPECT_FALSE(GetTagNumber(buffer, 0x9F02, &number));
    EXPECT_EQ(7u, number);
}

}  // namespace
