// Reading legacy XML documents into TLV: the format's rules, and hostile documents that must be
// refused with a message naming the item, never read or written out of bounds.
#include "editor/files/legacy_xml_reader.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "editor/model/app_exception.h"

namespace {

// Documents are built as strings by small helpers, run through the XML reader, and the TLV bytes
// or the refusal are compared as text. Primitive and Doc assemble the XML, Read parses it and
// turns an EPlainException into a string, and Hex makes the bytes comparable, so one table can
// hold both good and refused input. Separate tests cover what a table row can't show: nesting,
// total size, loading from a path, telling the format apart and a hand-written sample. The last
// test edits that sample at random and walks the resulting run item by item. The helpers share no
// mutable state, so the tests may run in any order.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        // The high half goes first, in upper case: 0x5A takes digits[5] and digits[10] and gives
        // "5A". Expected runs in the table have to be spelled in upper case too.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The run read from the document, or "error: " and the message.
std::string Read(const std::string& xml) {
    tinyxml2::XMLDocument document;
    // Text that isn't well-formed gets its own prefix, so a row that expects "error: " can't pass
    // because its XML was mistyped.
    if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return std::string("parse error: ") + document.ErrorName();
    }
    try {
        return Hex(XmlDocumentToTLV(document));
    } catch (const EPlainException& e) {
        // Only EPlainException counts as a refusal. An exception of another type leaves this
        // function and fails the test that called it.
        return std::string("error: ") + e.what();
    }
}

// Count and length are strings so that rows can pass what no integer holds, such as "one", "-1" or
// "4294967297". The arguments are pasted in without escaping, which lets values carry comments or
// loose text, but the caller has to supply the VALUE elements.
std::string Primitive(const std::string& tag, const std::string& type, const std::string& format,
                      const std::string& count, const std::string& length,
                      const std::string& values) {
    return "<ITEM><TAG>" + tag + "</TAG><CAPTION>c</CAPTION><TYPE>" + type + "</TYPE><FORMAT>" +
           format + "</FORMAT><VALUE_COUNT>" + count + "</VALUE_COUNT><VALUE_LENGTH>" + length +
           "</VALUE_LENGTH><VALUES>" + values + "</VALUES></ITEM>";
}

// The items sit in ITEMS below the root. Rows that test other places for an item, such as directly
// under the root, spell out their whole document instead.
std::string Doc(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><description><ITEMS>" + items +
           "</ITEMS></description>";
}

// 12345 is 0x3039 and a WORD is stored low byte first, so this item reads to 9F02 02 3930. Several
// rows put it after something that must be skipped, to show that reading goes on.
const std::string kWord12345 = Primitive("9F02", "WORD", "NUM", "1", "1", "<VALUE>12345</VALUE>");

// Primitive items of 65000 declared bytes each.
std::string LargeItems(int count) {
    // The text is a single digit while the declared length is 65000, so the XML stays small as the
    // run grows. An item takes 65004 bytes: one of tag, three of length (82 FD E8) and the value,
    // filled up with zeros after the first byte.
    std::string items;
    for (int i = 0; i < count; ++i) {
        items += Primitive("5A", "BYTE", "HEX", "1", "65000", "<VALUE>1</VALUE>");
    }
    return items;
}

// The expected text is the run in hex, or "error: " with the full message. An empty string means
// that the document was accepted and gave no items. The name becomes part of the test's name, so
// it has to be unique and made of letters and digits.
struct ReadCase {
    const char* name;
    std::string xml;
    std::string expected;
};

// Values are taken by their place among the children of VALUES, and a child that isn't an element
// still uses up a place. With a count of 3 and the children 1, comment, 3, 4 the bytes are 01 00
// 03, and the 4 lies beyond the count. When there are fewer children than the count, the value
// gets shorter: count 3 with the single word a1 gives two bytes, A1 00. Binary hex text is padded
// or cut to the declared length, whereas character text is cut but not padded.
std::vector<ReadCase> ReadCases() {
    // Size limits are tested with numbers that look harmless when narrowed or taken singly.
    // 4294967297 is 2^32 + 1 and would be 1 in 32 bits, yet it must be refused with length 1,
    // while with length 0 it merely gives no item. Count 200 and length 100 are small, but as
    // DWORDs they make 80000 bytes, more than one value may hold. Scaled formats store whole
    // numbers: 12.05 as AMOUNT is 1205, or B5040000, and -0.5 as PERCENT is -5, or FBFF.
    return {
        {"WordNumber", Doc(kWord12345), "9F02023930"},
        {"ItemsBesideEmptyItemsUnderRoot",
         "<root><ITEMS/>" + kWord12345 + "<other>x</other></root>", "9F02023930"},
        {"NamesOfItemsInAnyCase",
         "<r><items><item><TAG>5A</TAG><TYPE>byte</TYPE><FORMAT>hex</FORMAT>"
         "<VALUE_COUNT>1</VALUE_COUNT><VALUE_LENGTH>1</VALUE_LENGTH><VALUES><value>7f</value>"
         "</VALUES></item></items></r>",
         "5A017F"},
        {"ChildNamesAreExact",
         "<r><ITEM><tag>5A</tag><TYPE>BYTE</TYPE></ITEM>" + kWord12345 + "</r>", "9F02023930"},
        {"ConstructedWithItems",
         Doc("<ITEM><TAG>70</TAG><CAPTION>c</CAPTION><ITEMS>" +
             Primitive("5A", "BYTE", "HEX", "1", "2", "<VALUE>1234</VALUE>") +
             Primitive("5F20", "CHAR", "ASCII", "1", "2", "<VALUE>AB</VALUE>") + "</ITEMS></ITEM>"),
         "70095A0212345F20024142"},
        {"ConstructedWithItemsDirectlyInside",
         Doc("<ITEM><TAG>70</TAG>" + Primitive("5A", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>") +
             "</ITEM>"),
         "70035A0101"},
        {"ConstructedThatComesOutEmptyIsLeftOut",
         Doc("<ITEM><TAG>70</TAG><ITEMS>" +
             Primitive("5A", "BYTE", "HEX", "0", "1", "<VALUE>1</VALUE>") + "</ITEMS></ITEM>"),
         ""},
        {"LowerCaseTagDigitsAndBlanks",
         Doc("<ITEM><TAG> df01 </TAG><TYPE>BYTE</TYPE><FORMAT>NUM</FORMAT>"
             "<VALUE_COUNT>1</VALUE_COUNT><VALUE_LENGTH>1</VALUE_LENGTH>"
             "<VALUES><VALUE>200</VALUE></VALUES></ITEM>"),
         "DF0101C8"},
        {"HugeCountOfEmptyElementsGivesNoItem",
         Doc(Primitive("9F02", "WORD", "NUM", "4294967297", "0", "<VALUE>5</VALUE>")), ""},
        {"CountZeroGivesNoItem",
         Doc(Primitive("9F02", "WORD", "NUM", "0", "1", "<VALUE>5</VALUE>")), ""},
        {"MissingLengthGivesNoItem",
         Doc("<ITEM><TAG>5A</TAG><TYPE>BYTE</TYPE><FORMAT>NUM</FORMAT><VALUE_COUNT>1</VALUE_COUNT>"
             "<VALUES><VALUE>5</VALUE></VALUES></ITEM>"),
         ""},
        {"CountNotANumberCountsZero",
         Doc(Primitive("5A", "BYTE", "NUM", "one", "1", "<VALUE>5</VALUE>")), ""},
        {"MissingValuesGivesNoItem",
         Doc("<ITEM><TAG>5A</TAG><TYPE>BYTE</TYPE><FORMAT>NUM</FORMAT><VALUE_COUNT>1</VALUE_COUNT>"
             "<VALUE_LENGTH>1</VALUE_LENGTH></ITEM>"),
         ""},
        {"ItemWithoutTagIsSkipped",
         Doc("<ITEM><CAPTION>c</CAPTION><TYPE>WORD</TYPE></ITEM>" + kWord12345), "9F02023930"},
        {"CommentInsideValuesTakesAPlace",
         Doc(Primitive("5A", "BYTE", "NUM", "3", "1",
                       "<VALUE>1</VALUE><!-- two --><VALUE>3</VALUE><VALUE>4</VALUE>")),
         "5A03010003"},
        {"TextBetweenValuesTakesAPlace",
         Doc(Primitive("5A", "BYTE", "NUM", "2", "1", "x<VALUE>3</VALUE>")), "5A020003"},
        {"MoreValuesThanCount",
         Doc(Primitive("5A", "BYTE", "NUM", "1", "1", "<VALUE>1</VALUE><VALUE>2</VALUE>")),
         "5A0101"},
        {"FewerValuesThanCount", Doc(Primitive("5A", "WORD", "HEX", "3", "1", "<VALUE>a1</VALUE>")),
         "5A02A100"},
        {"ShortHexTextIsPadded",
         Doc(Primitive("5A", "BYTE", "HEX", "1", "4", "<VALUE>0102</VALUE>")), "5A0401020000"},
        {"LongHexTextIsCut", Doc(Primitive("5A", "BYTE", "HEX", "1", "2", "<VALUE>010203</VALUE>")),
         "5A020102"},
        {"EscapesInText",
         Doc(Primitive("5F20", "CHAR", "ASCII", "1", "12", "<VALUE>a\\r\\n\\0\\\\\\tz\\</VALUE>")),
         "5F2008610D0A005C747A5C"},
        {"CyrillicTextToCodePage866",
         Doc(Primitive("5F20", "CHAR", "ASCII", "1", "6", "<VALUE>Привет</VALUE>")),
         "5F20068FE0A8A2A5E2"},
        {"OneCyrillicCharacter",
         Doc(Primitive("5F20", "CHAR", "ASCII", "1", "1", "<VALUE>Ё</VALUE>")), "5F2001F0"},
        {"TextLongerThanLengthIsCut",
         Doc(Primitive("5F20", "CHAR", "ASCII", "1", "3", "<VALUE>ABCDEF</VALUE>")),
         "5F2003414243"},
        {"SeveralTextsKeepEveryElement",
         Doc(Primitive("5F20", "CHAR", "ASCII", "2", "2", "<VALUE>AB</VALUE><VALUE>C</VALUE>")),
         "5F2003414243"},
        {"AmountAndPercent",
         Doc(Primitive("9F02", "DWORD", "AMOUNT", "1", "1", "<VALUE>12.05</VALUE>") +
             Primitive("9F03", "WORD", "PERCENT", "2", "1",
                       "<VALUE>12.5</VALUE><VALUE>-0.5</VALUE>")),
         "9F0204B50400009F03047D00FBFF"},
        {"IpAddressInTextOrder",
         Doc(Primitive("DF02", "DWORD", "IPADDR", "1", "1", "<VALUE>192.168.1.10</VALUE>")),
         "DF0204C0A8010A"},
        {"SignExtendedHexOfChar",
         Doc(Primitive("DF03", "CHAR", "HEX", "1", "1", "<VALUE>ffffff80</VALUE>")), "DF030180"},
        {"NumbersWrapAs32Bits",
         Doc(Primitive("DF03", "DWORD", "NUM", "2", "1",
                       "<VALUE>4294967295</VALUE><VALUE>99999999999</VALUE>")),
         "DF0308FFFFFFFFFFFFFFFF"},
        // Refused, with the item named.
        {"MissingType", Doc("<ITEM><TAG>9F02</TAG><FORMAT>NUM</FORMAT></ITEM>"),
         "error: Undefined data type for item 9f02"},
        {"UnknownType", Doc(Primitive("9F02", "qword", "NUM", "1", "1", "<VALUE>1</VALUE>")),
         "error: Unknown data type 'QWORD' for item 9f02"},
        {"MissingFormat",
         Doc("<ITEM><TAG>9F02</TAG><TYPE>WORD</TYPE><VALUE_COUNT>1</VALUE_COUNT>"
             "<VALUE_LENGTH>1</VALUE_LENGTH><VALUES><VALUE>1</VALUE></VALUES></ITEM>"),
         "error: Undefined data format for item 9f02"},
        {"EmptyFormat", Doc(Primitive("9F02", "WORD", "", "1", "1", "<VALUE>1</VALUE>")),
         "error: Unknown data format '' for item 9f02"},
        {"NegativeCount", Doc(Primitive("9F02", "WORD", "NUM", "-1", "1", "<VALUE>1</VALUE>")),
         "error: Неверное значение VALUE_COUNT '-1' у элемента 9f02"},
        {"NegativeLength", Doc(Primitive("9F02", "WORD", "NUM", "1", "-2", "<VALUE>1</VALUE>")),
         "error: Неверное значение VALUE_LENGTH '-2' у элемента 9f02"},
        {"HugeCount", Doc(Primitive("9F02", "WORD", "NUM", "4294967297", "1", "<VALUE>1</VALUE>")),
         "error: Слишком большое значение у элемента 9f02"},
        {"HugeProduct", Doc(Primitive("9F02", "DWORD", "NUM", "200", "100", "<VALUE>1</VALUE>")),
         "error: Слишком большое значение у элемента 9f02"},
        {"ConstructedTooLarge", Doc("<ITEM><TAG>70</TAG>" + LargeItems(260) + "</ITEM>"),
         "error: Слишком большое значение у элемента 70"},
        {"UnchainedTag", Doc(Primitive("5A5A5A", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>")),
         "error: Неверный тэг '5A5A5A'"},
        {"TagZero", Doc(Primitive("0", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>")),
         "error: Неверный тэг '0'"},
        {"EmptyTag", Doc(Primitive("", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>")),
         "error: Неверный тэг ''"},
        {"TagNotHex", Doc(Primitive("9FZZ", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>")),
         "error: Неверный тэг '9FZZ'"},
        {"TagTooLong", Doc(Primitive("1DF8001FF", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>")),
         "error: Неверный тэг '1DF8001FF'"},
        {"BadIpAddress",
         Doc(Primitive("DF02", "DWORD", "IPADDR", "1", "1", "<VALUE>1.2.3</VALUE>")),
         "error: Неверный IP-адрес '1.2.3' у элемента df02"},
        {"NumberThatIsNoNumber",
         Doc(Primitive("9F02", "WORD", "NUM", "1", "1", "<VALUE>abc</VALUE>")),
         "error: Неверное число 'abc' у элемента 9f02"},
        {"NumberWithTrailingText",
         Doc(Primitive("9F02", "WORD", "NUM", "1", "1", "<VALUE>12x</VALUE>")),
         "error: Неверное число '12x' у элемента 9f02"},
        {"HexThatIsNoNumber",
         Doc(Primitive("9F02", "BYTE", "HEX", "1", "1", "<VALUE>zz</VALUE>")),
         "error: Неверное число 'zz' у элемента 9f02"},
        {"AmountThatIsNoNumber",
         Doc(Primitive("9F02", "DWORD", "AMOUNT", "1", "1", "<VALUE>12.05 руб</VALUE>")),
         "error: Неверное число '12.05 руб' у элемента 9f02"},
        {"PercentThatIsNoNumber",
         Doc(Primitive("9F02", "WORD", "PERCENT", "1", "1", "<VALUE>.</VALUE>")),
         "error: Неверное число '.' у элемента 9f02"},
        // Blank around a number, and an empty text, read as they always did.
        {"NumberWithBlanksAndEmptyText",
         Doc(Primitive("9F02", "WORD", "NUM", "2", "1", "<VALUE> 7 </VALUE><VALUE></VALUE>")),
         "9F020407000000"},
        {"HexWithPrefix", Doc(Primitive("9F02", "BYTE", "HEX", "1", "1", "<VALUE>0x1F</VALUE>")),
         "9F02011F"},
    };
}

class LegacyXmlRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LegacyXmlRead, GivesTheRun) {
    // The whole string is compared, so changing the wording of a message, or the case in which it
    // shows a tag, means changing the rows as well.
    EXPECT_EQ(Read(GetParam().xml), GetParam().expected);
}

// The prefix registers the rows as Table/LegacyXmlRead. The plain TEST named LegacyXmlRead further
// down doesn't use the fixture and belongs to a suite of its own.
INSTANTIATE_TEST_SUITE_P(Table, LegacyXmlRead, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Wrappers go directly inside one another without ITEMS between them, so each adds one level of
// XML depth. A depth of 2 gives ITEM 70 holding ITEM 70 holding the inner text.
std::string Nested(int depth, const std::string& inner) {
    std::string xml;
    for (int i = 0; i < depth; ++i) {
        xml += "<ITEM><TAG>70</TAG>";
    }
    xml += inner;
    for (int i = 0; i < depth; ++i) {
        xml += "</ITEM>";
    }
    return xml;
}

TEST(LegacyXmlHostile, DeepNestingReadsWithinTheParserDepth) {
    const std::string inner = Primitive("5A", "BYTE", "HEX", "1", "1", "<VALUE>1</VALUE>");
    const std::string read = Read(Doc(Nested(40, inner)));
    // The innermost item (3 bytes) in 40 wrappers of 2 header bytes each.
    ASSERT_EQ(read.size(), 2u * (3 + 40 * 2)) << read;
    // The outermost item holds the 3 innermost bytes and 39 inner wrappers of 2 bytes, which makes
    // 81, or 0x51. That is below 128, so one length byte is enough at every level.
    EXPECT_EQ(read.substr(0, 4), "7051");
    EXPECT_EQ(read.substr(read.size() - 6), "5A0101");
}

TEST(LegacyXmlHostile, NestingBeyondTheParserDepthIsRefusedWhenLoading) {
    coretest::TempDir dir;
    const std::string path = dir.File("deep.xml");
    // The innermost wrapper has no content, so a refusal can come only from the depth and not from
    // a value.
    const std::string xml = Doc(Nested(500, ""));
    coretest::WriteFileBytes(path, std::vector<uint8_t>(xml.begin(), xml.end()));
    tinyxml2::XMLDocument document;
    try {
        LoadXmlDocumentFile(path, document);
        FAIL() << "a document nested 1000 levels deep was accepted";
    } catch (const EPlainException& e) {
        // The message has to carry the path, because the user sees nothing else that tells which
        // file failed.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST(LegacyXmlHostile, ManyLargeItemsAreRefusedBeforeAllocating) {
    // Here the items lie side by side with no constructed item around them, so the limit reached
    // is that of the whole run: 300 * 65004 is 19501200 bytes. The message therefore names the
    // document and not an item, unlike the ConstructedTooLarge row.
    EXPECT_EQ(Read(Doc(LargeItems(300))), "error: XML-документ слишком велик");
}

// A constructed item may hold more than one primitive value may (a group with all its items).
TEST(LegacyXmlRead, ConstructedAbove64KiB) {
    // The content is 2 * 65004 = 130008 bytes, or 0x01FBD8, which needs three length bytes after
    // 83. A primitive value of that size would be refused, so the two limits must stay separate.
    const std::string read = Read(Doc("<ITEM><TAG>70</TAG>" + LargeItems(2) + "</ITEM>"));
    // 70 83 01 FB D8: two items of 5A 82 FD E8 and 65000 bytes.
    EXPECT_EQ(read.substr(0, 10), "708301FBD8");
    EXPECT_EQ(read.size(), 2u * (5 + 2 * (4 + 65000)));
}

TEST(LegacyXmlHostile, ExternalEntitiesAreNeverExpanded) {
    coretest::TempDir dir;
    const std::string secret = dir.File("secret.txt");
    coretest::WriteFileBytes(secret, {'4', '2'});
    // The value is read as a decimal BYTE, so if the file's two characters took the entity's place
    // they would show up as one recognisable byte in the run.
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"file://" +
                            secret + "\">]><d><ITEMS>" +
                            Primitive("5A", "BYTE", "NUM", "1", "1", "<VALUE>&e;</VALUE>") +
                            "</ITEMS></d>";
    const std::string path = dir.File("entity.xml");
    coretest::WriteFileBytes(path, std::vector<uint8_t>(xml.begin(), xml.end()));
    tinyxml2::XMLDocument document;
    std::string read;
    try {
        // The document goes through LoadXmlDocumentFile and not through Read, so that the way a
        // file is really opened is the one tested.
        LoadXmlDocumentFile(path, document);
        read = Hex(XmlDocumentToTLV(document));
    } catch (const EPlainException& e) {
        read = e.what();
    }
    // 42 would be 2A; the entity is either refused or read as no number.
    EXPECT_EQ(read.find("2A"), std::string::npos) << read;
}

TEST(LegacyXmlFile, MissingFileIsReportedWithItsName) {
    tinyxml2::XMLDocument document;
    try {
        LoadXmlDocumentFile("/nonexistent/dir/params.xml", document);
        // Reached only if loading returns normally; a missing file must not pass as an empty
        // document.
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/params.xml"), std::string::npos);
    }
}

TEST(LegacyXmlFile, RecognisesTheFormatByItsItems) {
    // What decides is an ITEMS or ITEM element, in either case of letters. The root's name plays
    // no part, and the word inside a comment doesn't count.
    struct {
        const char* xml;
        bool legacy;
    } cases[] = {
        {"<description><ITEMS/></description>", true},
        {"<anything><item/></anything>", true},
        {"<other><tag id=\"5A\"/></other>", false},
        {"<description><!-- ITEMS --></description>", false},
    };
    for (const auto& c : cases) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(IsLegacyXmlDocument(document), c.legacy) << c.xml;
    }
}

TEST(LegacyXmlFile, PutTLVValueRefusesNullArguments) {
    tinyxml2::XMLDocument document;
    uint8_t area[4];
    try {
        // The destination is a real buffer, so the null node is the only argument missing and the
        // message can have no other cause.
        PutTLVValue(nullptr, area, sizeof area, 0x5A);
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_STREQ(e.what(), "PutTLVValue was called with no aNode or pDest parameters");
    }
    EXPECT_THROW(CheckPointer(nullptr), EPlainException);
}

// A hand-written file in the style the format's writers produce reads to the reviewed bytes.
TEST(LegacyXmlFile, HandWrittenGolden) {
    tinyxml2::XMLDocument document;
    LoadXmlDocumentFile(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.xml", document);
    const std::vector<uint8_t> golden =
        coretest::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.tlv");
    // Both sides are turned into hex so that a mismatch prints as two strings that can be compared
    // by eye.
    EXPECT_EQ(Hex(XmlDocumentToTLV(document)), Hex(golden));
}

// Mutated copies of a real file (fixed seed, bounded in count and time): every document either
// is refused with a message or gives a run whose items cover it exactly.
TEST(LegacyXmlHostile, MutatedFilesAreReadOrRefusedCleanly) {
    const std::vector<uint8_t> seed =
        coretest::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.xml");
    // An empty sample would make the remainder by xml.size() below a division by zero, so the test
    // stops here.
    ASSERT_FALSE(seed.empty());
    const std::string base(seed.begin(), seed.end());
    static const char kAlphabet[] =
        "<>/&;#x0123456789-+ABCDEFabcdef ITEMSVALUE_COUNTLNGHTYPFORM\\n";
    // Values at the edges of what counts and lengths can take: zero, negative, both sides of the
    // 16-bit limit, the 32-bit maximum, one too large even for 64 bits, an exponent, blanks and no
    // text.
    const std::vector<std::string> numbers = {
        "0", "-1", "65535", "65536", "4294967295", "99999999999999999999", "1e3", " 2 ", ""};
    // The fixed seed gives the same sequence of numbers on every run, so a failure can be
    // repeated. Only the deadline can change how many rounds are reached on a slow machine.
    std::mt19937 random(20261221);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 10000 && std::chrono::steady_clock::now() < deadline; ++round) {
        std::string xml = base;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % xml.size();
            switch (random() % 5) {
                case 0:
                    // One is taken off the size to leave out the terminating zero of the literal.
                    xml[at] = kAlphabet[random() % (sizeof kAlphabet - 1)];
                    break;
                case 1:
                    xml.erase(at, random() % 40);
                    break;
                case 2:
                    // Copies up to 199 characters of the document to another place, which yields
                    // repeated elements as well as broken nesting. substr returns a new string, so
                    // inserting it into its own source is fine.
                    xml.insert(at, xml.substr(random() % xml.size(), random() % 200));
                    break;
                case 3: {
                    // A number where a count, a length or a tag stands.
                    const size_t open = xml.find('>', at);
                    // When no '>' follows, open is npos and is passed on as close, so the single
                    // check below covers both searches. For a position inside the opening tag of
                    // <VALUE_COUNT>1</VALUE_COUNT>, the text replaced is the 1. Between two
                    // adjacent tags the range is empty and the number is inserted.
                    const size_t close = open == std::string::npos ? open : xml.find('<', open);
                    if (close != std::string::npos) {
                        xml.replace(open + 1, close - open - 1, numbers[random() % numbers.size()]);
                    }
                    break;
                }
                default:
                    // The edit keeps the XML well-formed when it falls between elements, and
                    // inside VALUES the comment takes a place of its own.
                    xml.insert(at, "<!--c-->");
                    break;
            }
            // Erasing may leave nothing, and the next edit needs a size above zero to pick a
            // position.
            if (xml.empty()) {
                xml = base;
            }
        }
        tinyxml2::XMLDocument document;
        if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
            // Documents the parser itself rejects say nothing about the reader, so they count
            // neither as read nor as refused.
            continue;
        }
        try {
            std::vector<uint8_t> run = XmlDocumentToTLV(document);
            TlvBuffer buffer{run.data(), static_cast<uint32_t>(run.size()), 0};
            TlvItem item;
            uint32_t covered = 0;
            for (int found = TlvFirstItem(&buffer, &item); found;
                 found = TlvNextItem(&buffer, &item)) {
                // itemSize takes in the tag and length bytes as well as the value, so the sum over
                // a sound run equals its size. If the walk stops early at a malformed item, the
                // sum falls short and the check below prints the document.
                covered += item.itemSize;
            }
            ASSERT_EQ(covered, run.size()) << xml;
            ++read;
        } catch (const EPlainException&) {
            ++refused;
        }
    }
    // Both outcomes must have occurred. Otherwise edits that broke every document, or changed none
    // that mattered, would let the test pass without having tried anything.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
