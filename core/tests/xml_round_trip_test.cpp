// Every value saved as XML reads back byte for byte, typed where its typed text reads back and
// untyped otherwise; every file written passes xmllint.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <iterator>
#include <random>
#include <string>

#include "core/tests/xml_test_helpers.h"
#include "core/xml_param_file.h"

using namespace xmltest;

namespace {

// Pushes TLV runs through Save and Load and compares the bytes that come back with those that went
// in. The parameterized test puts one value from kCases under kTag and also opens the written file
// with tinyxml2, so the chosen `type` attribute is checked apart from the project's own loader.
// The later tests cover what single values can't: nesting, filler bytes, the depth limit, and a
// long run of pseudo-random values.
constexpr uint32_t kTag = 0x9F02;

struct RoundTripCase {
    // Becomes part of the test name when the suite is instantiated, so it must be unique and hold
    // only ASCII letters, digits and underscores, or googletest refuses it.
    const char* name;
    uint8_t type;      // the resolver's answer
    // Matters to the bintable cases alone and is 0 elsewhere; it reaches the writer through
    // FixedResolver::Info.
    int32_t rowWidth;  // bintable row width of the record
    Bytes value;
    const char* writtenType;  // the `type` attribute expected in the file, null for untyped
};

Bytes Repeat(const Bytes& part, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A typed result needs a value the type's text can carry without loss. For tables this means whole
// rows: with width 9, 18 bytes make two rows and stay `bintable`, while 10 bytes leave one over
// and go untyped. Width alone isn't enough: BinTableHexLetters has exactly 9 bytes and is still
// untyped. Empty values are expected untyped except under bintable, where zero rows still count as
// a table.
const RoundTripCase kCases[] = {
    // Strings (code page 866 in the value).
    {"StringLatin", kXmlString, 0, Text("Terminal 1"), "string"},
    {"StringCyrillic", kXmlString, 0, HexBytes("8FE0A8A2A5E2"), "string"},
    // Ё and ё pass the letters-only conversion unchanged and would come back as р and с.
    {"StringYo", kXmlString, 0, HexBytes("F0F1"), nullptr},
    {"StringYoInWord", kXmlString, 0, HexBytes("F0ABAAA0"), nullptr},  // Ёлка
    {"StringPseudographics", kXmlString, 0, HexBytes("B8BABF"), "string"},  // ╕║┐
    {"StringAllLetters", kXmlString, 0,
     Join({HexBytes("808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"),
           HexBytes("A0A1A2A3A4A5A6A7A8A9AAABACADAEAFE0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF")}),
     "string"},
    {"StringEscapes", kXmlString, 0, Text("A\nB\\"), "string"},
    {"StringCrLf", kXmlString, 0, Text("line\r\nnext\r"), "string"},
    {"StringBackslashN", kXmlString, 0, Text("\\n is not LF"), "string"},
    {"StringMarkup", kXmlString, 0, Text("a<b>&c\"d'e"), "string"},
    {"StringTab", kXmlString, 0, Text("A\tB"), "string"},
    {"StringInnerSpaces", kXmlString, 0, Text("  A  B  "), "string"},
    {"StringBoxDrawing", kXmlString, 0, HexBytes("B0B1B2"), "string"},
    {"StringLong", kXmlString, 0, Repeat(Text("0123456789"), 2000), "string"},
    {"StringEmpty", kXmlString, 0, Bytes{}, nullptr},
    {"StringOnlySpaces", kXmlString, 0, Text("   "), nullptr},
    {"StringOnlyTab", kXmlString, 0, Text("\t"), nullptr},
    {"StringWithZero", kXmlString, 0, Bytes{'A', 0, 'B'}, nullptr},
    {"StringControl", kXmlString, 0, Bytes{'A', 1, 'B'}, nullptr},
    {"StringBoxLikeLetter", kXmlString, 0, HexBytes("C0"), nullptr},
    // Unsigned numbers.
    {"Unsigned1", kXmlUnsigned, 0, HexBytes("FF"), "unsigned"},
    {"Unsigned2", kXmlUnsigned, 0, HexBytes("3412"), "unsigned"},
    {"Unsigned4", kXmlUnsigned, 0, HexBytes("FFFFFFFF"), "unsigned"},
    {"Unsigned4Zero", kXmlUnsigned, 0, HexBytes("00000000"), "unsigned"},
    {"Unsigned3", kXmlUnsigned, 0, HexBytes("010203"), nullptr},
    {"Unsigned8", kXmlUnsigned, 0, HexBytes("0102030405060708"), nullptr},
    {"UnsignedEmpty", kXmlUnsigned, 0, Bytes{}, nullptr},
    {"UnsignedText", kXmlUnsigned, 0, Text("12345"), nullptr},
    // Hexadecimal numbers.
    {"Hex1", kXmlHex, 0, HexBytes("00"), "hex"},
    {"Hex2", kXmlHex, 0, HexBytes("CDAB"), "hex"},
    {"Hex4", kXmlHex, 0, HexBytes("78563412"), "hex"},
    {"Hex3", kXmlHex, 0, HexBytes("ABCDEF"), nullptr},
    {"HexEmpty", kXmlHex, 0, Bytes{}, nullptr},
    // IPv4 addresses.
    {"Ip4", kXmlIp, 0, HexBytes("C0A8010A"), "ip"},
    {"IpZero", kXmlIp, 0, HexBytes("00000000"), "ip"},
    {"Ip2", kXmlIp, 0, HexBytes("C0A8"), nullptr},
    {"Ip1", kXmlIp, 0, HexBytes("C0"), nullptr},
    {"Ip5", kXmlIp, 0, HexBytes("C0A8010A0B"), nullptr},
    {"IpEmpty", kXmlIp, 0, Bytes{}, nullptr},
    // Table rows.
    {"BinTableOneRow", kXmlBinTable, 9, HexBytes("12345678876543210A"), "bintable"},
    {"BinTableTwoRows", kXmlBinTable, 9, HexBytes("000000010000000201000000030000000402"),
     "bintable"},
    {"BinTableWideRow", kXmlBinTable, 12, HexBytes("000000010000000201FFEEDD"), "bintable"},
    {"BinTableEmpty", kXmlBinTable, 9, Bytes{}, "bintable"},
    {"BinTableHexLetters", kXmlBinTable, 9, HexBytes("0A0B0C0D0E0F101112"), nullptr},
    {"BinTableNarrowRows", kXmlBinTable, 2, HexBytes("01020304"), nullptr},
    {"BinTableNoWidth", kXmlBinTable, 0, HexBytes("12345678876543210A"), nullptr},
    {"BinTablePartialRow", kXmlBinTable, 9, HexBytes("12345678876543210A12"), nullptr},
    // Untyped values.
    {"Untyped", kXmlUntyped, 0, HexBytes("01AB"), nullptr},
    {"UntypedEmpty", kXmlUntyped, 0, Bytes{}, nullptr},
    {"UntypedAllBytes", kXmlUntyped, 0, Repeat(HexBytes("00FF7F80"), 64), nullptr},
    {"UntypedBeyondWorkArea", kXmlUntyped, 0, Repeat(HexBytes("5A"), 20000), nullptr},
    {"UnknownTypeCode", 9, 0, HexBytes("0102"), nullptr},
};

class XmlRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Yields the first top-level tag, or null when the root or the tag is missing, which the caller
// must test. The pointer belongs to the document and dies with it.
const tinyxml2::XMLElement* FirstTag(const tinyxml2::XMLDocument& document) {
    const tinyxml2::XMLElement* root = document.FirstChildElement(kXmlRootName);
    return root == nullptr ? nullptr : root->FirstChildElement("tag");
}

TEST_P(XmlRoundTrip, ReadsBackTheSameBytes) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    FixedResolver resolver;
    resolver.Type(kTag, c.type);
    resolver.Info(kTag, "Name", c.rowWidth);
    Bytes run = Item(kTag, c.value);
    std::string path = dir.File("value.xml");

    ASSERT_EQ(kXmlOk, Save(run, &resolver, path));
    EXPECT_TRUE(XmllintAccepts(path)) << ReadText(path);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(tinyxml2::XML_SUCCESS, document.LoadFile(path.c_str()));
    const tinyxml2::XMLElement* tag = FirstTag(document);
    ASSERT_NE(nullptr, tag);
    const char* type = tag->Attribute("type");
    if (c.writtenType == nullptr) {
        EXPECT_EQ(nullptr, type) << type;
        EXPECT_EQ(nullptr, tag->Attribute("length"));
    } else {
        ASSERT_NE(nullptr, type);
        EXPECT_STREQ(c.writtenType, type);
    }

    // Warnings are captured to keep them out of the test log, then dropped. No ASSERT may stand
    // between the two calls: it would return with the capture still open, and googletest aborts on
    // a second one.
    testing::internal::CaptureStderr();
    Loaded loaded = Load(path);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(kXmlOk, loaded.code);
    EXPECT_EQ(ToHex(run), ToHex(loaded.bytes));
}

INSTANTIATE_TEST_SUITE_P(Values, XmlRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole parameter set: nesting, empty constructed items, filler bytes (which carry no data
// and are not kept), every type side by side.
TEST(XmlRoundTripRun, NestedRunReadsBack) {
    TempDir dir;
    FixedResolver resolver;
    resolver.Type(0xDF01, kXmlString);
    resolver.Type(0xDF02, kXmlUnsigned);
    resolver.Type(0xDF03, kXmlIp);
    resolver.Info(0xDF01, "\x8D\xA0\xA8\xAC\xA5\xAD\xAE\xA2\xA0\xAD\xA8\xA5");
    // E1, E2, E3 and FF8001 have bit 0x20 in their first byte and so are constructed. FF8001 sits
    // inside E1, which puts DF03 at the third level.
    Bytes run = Join({Item(0xDF01, Text("Shop")),
                      Item(0xE1, Join({Item(0xDF02, HexBytes("0100")), Item(0xE2, Bytes{}),
                                       Item(0xFF8001, Join({Item(0xDF03, HexBytes("7F000001")),
                                                            Item(0xDF01, Text("x"))}))})),
                      Item(0xE3, Bytes{}), Item(0x5A, HexBytes("1234"))});
    std::string path = dir.File("run.xml");
    ASSERT_EQ(kXmlOk, Save(run, &resolver, path));
    EXPECT_TRUE(XmllintAccepts(path));
    testing::internal::CaptureStderr();
    Loaded loaded = Load(path);
    std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_EQ(kXmlOk, loaded.code);
    EXPECT_EQ(ToHex(run), ToHex(loaded.bytes));
    // One warning each for E2 inside E1 and E3 at the top. The loader ends its message without a
    // line break, so the two run together.
    EXPECT_EQ("Warning: A constructed tag is empty!Warning: A constructed tag is empty!", warnings);

    // The run is 00 00 5A 01 01 00 5F 20 01 41 00 00; the zeros before, between and after the
    // items vanish, and 7 of its 12 bytes come back.
    Bytes padded = Join(
        {Bytes{0, 0}, Item(0x5A, HexBytes("01")), Bytes{0}, Item(0x5F20, Text("A")), Bytes{0, 0}});
    ASSERT_EQ(kXmlOk, Save(padded, &resolver, path));
    loaded = Load(path);
    EXPECT_EQ(ToHex(Join({Item(0x5A, HexBytes("01")), Item(0x5F20, Text("A"))})),
              ToHex(loaded.bytes));
}

// The nesting the writer accepts is exactly the nesting that loads again.
TEST(XmlRoundTripRun, DeepestNestingTheWriterAcceptsLoads) {
    TempDir dir;
    std::string path = dir.File("deep.xml");
    int deepest = 0;
    for (int levels = 1; levels <= 110; ++levels) {
        Bytes run = Item(0x5A, HexBytes("01"));
        // Wraps from the inside out: level 1 turns 5A 01 01 into E1 03 5A 01 01.
        for (int i = 0; i < levels; ++i) {
            run = Item(0xE1, run);
        }
        testing::internal::CaptureStderr();
        uint8_t saved = Save(run, nullptr, path);
        std::string diagnostics = testing::internal::GetCapturedStderr();
        if (saved != kXmlOk) {
            EXPECT_EQ(kXmlSaveFailed, saved);
            EXPECT_EQ("Cannot save xml file '" + path + "'", diagnostics);
            break;
        }
        deepest = levels;
        Loaded loaded = Load(path);
        ASSERT_EQ(kXmlOk, loaded.code) << levels;
        ASSERT_EQ(ToHex(run), ToHex(loaded.bytes)) << levels;
    }
    EXPECT_GE(deepest, 90);
    // Reaching 110 would mean that the loop ran out without a refusal, so the writer's limit would
    // still be unknown.
    ASSERT_LT(deepest, 110);
    // The refused save was the last to name this path, so a well-formed file must still be there
    // after it.
    EXPECT_TRUE(XmllintAccepts(path));

    // One level more than the writer accepts no longer loads.
    std::string text = std::string("<") + kXmlRootName + " version=\"0.5\">";
    // Counting from 0 through `deepest` opens deepest + 1 constructed tags: 96 after a limit of
    // 95. The text is built by hand because the writer would refuse this depth.
    for (int i = 0; i <= deepest; ++i) {
        text += "<tag id=\"E1\">";
    }
    text += "<tag id=\"5A\"><value>01</value></tag>";
    for (int i = 0; i <= deepest; ++i) {
        text += "</tag>";
    }
    text += std::string("</") + kXmlRootName + ">";
    WriteText(path, text);
    EXPECT_EQ(kXmlNotXml, Load(path).code);
}

}  // namespace

namespace {

// Random values of every length and content under every type: whatever the writer chooses,
// the file is valid XML and reads back byte for byte.
TEST(XmlRoundTripRun, RandomValuesUnderEveryType) {
    // The fixed seed gives the same run every time, so a failure can be repeated.
    std::mt19937 random(20261221);
    FixedResolver resolver;
    const uint8_t types[] = {kXmlUntyped, kXmlString, kXmlUnsigned, kXmlHex, kXmlBinTable, kXmlIp};
    for (uint32_t i = 0; i < std::size(types); ++i) {
        // DF01 to DF06 take one type each. Their first byte lacks bit 0x20, so the random value
        // bytes are never taken for nested items.
        resolver.Type(0xDF01 + i, types[i]);
        resolver.Info(0xDF01 + i, "Type " + std::to_string(i), 9);
    }
    Bytes run;
    for (int n = 0; n < 3000; ++n) {
        uint32_t tag = 0xDF01 + static_cast<uint32_t>(random() % std::size(types));
        // Three lengths in four are 0 to 5, which often hits the empty value and the 1, 2 and 4
        // byte numbers; the rest go up to 39, so that whole 9-byte table rows (9, 18, 27, 36) can
        // turn up too.
        size_t length = random() % 4 == 0 ? random() % 40 : random() % 6;
        Bytes value(length);
        // The usual branch gives 0x20 to 0xFF, as 0x20 + 0xDF is the largest sum; bytes below 0x20
        // come only from the one draw in eight over the full range.
        for (uint8_t& byte : value) {
            // Mostly printable text, sometimes any byte.
            byte = random() % 8 == 0 ? static_cast<uint8_t>(random())
                                     : static_cast<uint8_t>(0x20 + random() % 0xE0);
        }
        Bytes item = Item(tag, value);
        run.insert(run.end(), item.begin(), item.end());
    }
    TempDir dir;
    std::string path = dir.File("random.xml");
    ASSERT_EQ(kXmlOk, Save(run, &resolver, path));
    EXPECT_TRUE(XmllintAccepts(path));
    testing::internal::CaptureStderr();
    Loaded loaded = Load(path);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(kXmlOk, loaded.code);
    EXPECT_EQ(ToHex(run), ToHex(loaded.bytes));
}

}  // namespace
