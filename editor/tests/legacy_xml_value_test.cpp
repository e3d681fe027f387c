// The presentation of single values in the legacy XML format, and their way back through a
// printed and parsed document.
#include "editor/files/legacy_xml_value.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "core/tlv_codec.h"
#include "editor/files/legacy_xml_document.h"
#include "editor/files/legacy_xml_reader.h"
#include "editor/tests/support/xml_checks.h"

namespace {

// Raw bytes and a rule go into PresentLegacyValue, and the value that comes out is printed into a
// complete document, parsed by tinyxml2, read by XmlDocumentToTLV and compared with the bytes at
// the start. The table fixes the exact spelling for chosen rules and also makes the round trip.
// The loop test fixes no spelling but sends many values through every combination of rule it
// builds. The last test covers a text that grows past the size limit once escaped. Some of the
// printed documents are also written to files, where their encoding and XML form are checked.
std::string WriteTestFile(const coretest::TempDir& dir, const std::string& name,
                          const std::string& text) {
    const std::string path = dir.File(name);
    coretest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
}

// The defaults suit rows in which only type and format matter. Rule(3, 2, 2, 1) stands for a list
// (mode 2) of numbers (format 2) in WORDs (type 3), one WORD to an element.
TLegacyValueRule Rule(uint32_t type, uint8_t format, uint8_t mode = 0, uint16_t length = 0) {
    TLegacyValueRule rule;
    rule.dataType = type;
    rule.format = format;
    rule.editMode = mode;
    rule.elementLength = length;
    return rule;
}

// Taking int lets rows write 0xFF or 125 without a cast; only the low eight bits of a number are
// kept.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

// The characters are taken as they are, with no change of code page. To include zero bytes, the
// string has to be built with an explicit length, as in std::string("AB\0\0", 4), or it ends at
// the first zero.
std::vector<uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// The bytes serve twice: they are what gets presented, and what must come back from the printed
// document. Type and format are the expected words, which may differ from those of the rule when
// the value falls back to hex.
struct PresentationCase {
    const char* name;
    TLegacyValueRule rule;
    std::vector<uint8_t> bytes;
    const char* type;
    const char* format;
    uint32_t count;
    // Counted in units of the type, so 12345 in a WORD has length 1 and not 2. For text it counts
    // characters after escaping: AB, CR, LF, C are 5 bytes but have length 7 when spelled AB\r\nC.
    // A Cyrillic letter counts as one, although it takes two bytes in UTF-8.
    uint32_t length;
    std::vector<std::string> values;
};

const char* TypeWord(uint32_t type) {
    static const char* const words[] = {"", "CHAR", "BYTE", "WORD", "DWORD"};
    // A type outside the table gives "?", so an unexpected result fails the comparison and doesn't
    // index past the array.
    return type <= 4 ? words[type] : "?";
}

const char* FormatWord(uint8_t format) {
    static const char* const words[] = {"", "ASCII", "NUM", "PERCENT", "HEX", "IPADDR", "AMOUNT"};
    return format <= 6 ? words[format] : "?";
}

// A value is written as BYTE HEX whenever its own type could not bring it back: three bytes as
// WORD, a list that doesn't divide into elements, text made of blanks or holding a control byte.
// The single element then has the length of the whole value.
std::vector<PresentationCase> PresentationCases() {
    // Single numbers are widened to 32 bits before printing, and CHAR is signed, so the byte 80
    // appears as ffffff80 in hex and as 4294967168 in decimal. Percent is printed unsigned: FB FF
    // is 65531 and appears as 6553.1, which still reads back to the same two bytes.
    return {
        {"WordNumber", Rule(3, 2), Bytes({0x39, 0x30}), "WORD", "NUM", 1, 1, {"12345"}},
        {"DwordOfEightBytesIsHex",
         Rule(4, 2),
         Bytes({1, 2, 3, 4, 5, 6, 7, 0xAB}),
         "BYTE",
         "HEX",
         1,
         8,
         {"01020304050607AB"}},
        {"WordList",
         Rule(3, 2, 2, 1),
         Bytes({1, 0, 2, 0, 0xFF, 0xFF}),
         "WORD",
         "NUM",
         3,
         1,
         {"1", "2", "65535"}},
        {"Amount", Rule(4, 6), Bytes({0xB5, 0x04, 0, 0}), "DWORD", "AMOUNT", 1, 1, {"12.05"}},
        {"Percent", Rule(3, 3), Bytes({125, 0}), "WORD", "PERCENT", 1, 1, {"12.5"}},
        {"NegativePercentIsWrittenUnsigned",
         Rule(3, 3),
         Bytes({0xFB, 0xFF}),
         "WORD",
         "PERCENT",
         1,
         1,
         {"6553.1"}},
        {"IpAddress",
         Rule(4, 5),
         Bytes({0xC0, 0xA8, 1, 10}),
         "DWORD",
         "IPADDR",
         1,
         1,
         {"192.168.1.10"}},
        {"TextWithCrLf", Rule(1, 1), Text("AB\r\nC"), "CHAR", "ASCII", 1, 7, {"AB\\r\\nC"}},
        {"OneCyrillicLetter", Rule(1, 1), Bytes({0x80}), "CHAR", "ASCII", 1, 1, {"\xD0\x90"}},
        {"CyrillicText",
         Rule(1, 1),
         Bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}),
         "CHAR",
         "ASCII",
         1,
         6,
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}},
        {"SignedCharAsHexKeeps32Bits",
         Rule(1, 4),
         Bytes({0x80}),
         "CHAR",
         "HEX",
         1,
         1,
         {"ffffff80"}},
        {"SignedCharAsNumberKeeps32Bits",
         Rule(1, 2),
         Bytes({0x80}),
         "CHAR",
         "NUM",
         1,
         1,
         {"4294967168"}},
        {"ByteHexIsLowerCase", Rule(2, 4), Bytes({0xAB}), "BYTE", "HEX", 1, 1, {"ab"}},
        {"BitmaskIsHex", Rule(2, 2, 1, 2), Bytes({0x80, 0x01}), "BYTE", "HEX", 1, 2, {"8001"}},
        {"NoDefinitionIsHex", TLegacyValueRule{}, Bytes({0x12}), "BYTE", "HEX", 1, 1, {"12"}},
        // Values the format's own rules would change: written so that they read back the same.
        {"Backslash", Rule(1, 1), Text("a\\nb"), "CHAR", "ASCII", 1, 5, {"a\\\\nb"}},
        {"LoneCrAndLf", Rule(1, 1), Text("a\rb\nc"), "CHAR", "ASCII", 1, 7, {"a\\rb\\nc"}},
        {"TrailingZerosOfText",
         Rule(1, 1),
         Text(std::string("AB\0\0", 4)),
         "CHAR",
         "ASCII",
         1,
         6,
         {"AB\\0\\0"}},
        {"ControlByteInText", Rule(1, 1), Text("a\x01z"), "BYTE", "HEX", 1, 3, {"61017A"}},
        {"BlankText", Rule(1, 1), Text("   "), "BYTE", "HEX", 1, 3, {"202020"}},
        {"OneBlank", Rule(1, 1), Text(" "), "BYTE", "HEX", 1, 1, {"20"}},
        {"ListTextIsNotCut", Rule(1, 1, 2, 2), Text("ABCDEF"), "CHAR", "ASCII", 1, 6, {"ABCDEF"}},
        {"WordWithOddLength", Rule(3, 2), Bytes({1, 2, 3}), "BYTE", "HEX", 1, 3, {"010203"}},
        {"ListNotWholeElements",
         Rule(3, 2, 2, 1),
         Bytes({1, 0, 2}),
         "BYTE",
         "HEX",
         1,
         3,
         {"010002"}},
        {"ListWithoutElementLength",
         Rule(3, 2, 2, 0),
         Bytes({1, 0, 2, 0}),
         "BYTE",
         "HEX",
         1,
         4,
         {"01000200"}},
        {"FormatZeroIsNumber", Rule(3, 0), Bytes({7, 0}), "WORD", "NUM", 1, 1, {"7"}},
        {"FormatBeyondTableIsNumber", Rule(2, 9), Bytes({7}), "BYTE", "NUM", 1, 1, {"7"}},
        {"CharFormatZeroIsText", Rule(1, 0), Text("Hi"), "CHAR", "ASCII", 1, 2, {"Hi"}},
        {"WordAsCharacterIsHex", Rule(3, 1), Bytes({0x41, 0x01}), "BYTE", "HEX", 1, 2, {"4101"}},
        {"ByteAsCharacter", Rule(2, 1), Bytes({0x41}), "BYTE", "ASCII", 1, 1, {"A"}},
    };
}

class LegacyValuePresentation : public ::testing::TestWithParam<PresentationCase> {};

// A legacy document holding the items the function prints, as text.
std::string PrintLegacyItems(const std::function<void(tinyxml2::XMLPrinter&)>& items) {
    tinyxml2::XMLPrinter printer;
    // The items have to be printed between these two calls, and the callback must close each
    // element it opens, or the end of the document would close the wrong one.
    StartLegacyXmlDocument(printer);
    items(printer);
    EndLegacyXmlDocument(printer);
    // CStrSize counts the terminating zero, which must not become part of the text.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

// The item's value after the presentation was printed into a document and read back.
std::vector<uint8_t> ThroughDocument(uint32_t tag, const TLegacyValue& value, std::string* text) {
    *text = PrintLegacyItems([&](tinyxml2::XMLPrinter& printer) {
        // The item element stays open after this call so that the value's elements become its
        // children; CloseElement then ends it.
        OpenXmlItemElement(printer, tag, "caption");
        PrintXmlValue(printer, value);
        printer.CloseElement();
    });
    tinyxml2::XMLDocument read;
    // The function returns a value, so the ASSERT macros, which return nothing, can't be used
    // here; a failure is recorded and the reading goes on.
    EXPECT_EQ(read.Parse(text->c_str(), text->size()), tinyxml2::XML_SUCCESS);
    std::vector<uint8_t> run = XmlDocumentToTLV(read);
    TlvBuffer buffer{run.data(), static_cast<uint32_t>(run.size()), 0};
    TlvItem item;
    // With no item to look at, an empty result is returned, and the caller's comparison with the
    // expected bytes reports the loss.
    if (run.empty()) {
        return {};
    }
    EXPECT_EQ(TlvFirstItem(&buffer, &item), 1);
    EXPECT_EQ(item.tag, tag);
    // The one item must fill the whole run, so nothing extra was produced beside it.
    EXPECT_EQ(item.itemSize, run.size());
    // Returns a copy of the bytes, because run ends with this function.
    return {item.value.data, item.value.data + item.value.length};
}

TEST_P(LegacyValuePresentation, SpellsAndReadsBack) {
    const PresentationCase& c = GetParam();
    const TLegacyValue value = PresentLegacyValue(c.bytes, c.rule);
    EXPECT_STREQ(TypeWord(value.dataType), c.type);
    EXPECT_STREQ(FormatWord(value.format), c.format);
    EXPECT_EQ(value.valueCount, c.count);
    EXPECT_EQ(value.valueLength, c.length);
    EXPECT_EQ(value.values, c.values);

    std::string text;
    // Checked apart from the spelling above, since a value can be spelled as expected and still be
    // read differently.
    EXPECT_EQ(ThroughDocument(0x9F02, value, &text), c.bytes);
    coretest::TempDir dir;
    const std::string file = WriteTestFile(dir, std::string(c.name) + ".xml", text);
    EXPECT_TRUE(IsValidUtf8File(file));
    EXPECT_EQ(XmllintFilesProblems({file}), "");
}

INSTANTIATE_TEST_SUITE_P(Table, LegacyValuePresentation, ::testing::ValuesIn(PresentationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte value, alone and in texts, comes back under every rule the description may give;
// every document written is well-formed XML in valid UTF-8.
TEST(LegacyValueRoundTrip, EveryByteUnderEveryRule) {
    std::vector<std::vector<uint8_t>> values;
    for (int b = 0; b < 256; ++b) {
        values.push_back({static_cast<uint8_t>(b)});
        if (b % 4 == 0) {
            // Four bytes fit whole BYTEs, WORDs and DWORDs, so these values reach the numeric
            // spellings that a single byte can't have as a WORD or DWORD. For b = 0 they are 00 FF
            // 5A 00.
            values.push_back({static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b),
                              static_cast<uint8_t>(b ^ 0x5A), static_cast<uint8_t>(b)});
        }
    }
    values.push_back(Text("Line 1\r\nLine 2\r\n"));
    // These are real backslashes followed by ordinary characters, with no carriage return among
    // them. Unless backslashes are escaped themselves, reading would turn them into control bytes.
    values.push_back(Text("\\\\0\\r"));
    values.push_back(Text(" leading and trailing "));
    values.push_back(Text(std::string("\0\0\0", 3)));

    coretest::TempDir dir;
    std::vector<std::string> files;
    int documents = 0;
    // Types 7 and 255, like format 7 below, lie outside the known words, and values under them
    // must survive as well.
    for (uint32_t type : {1u, 2u, 3u, 4u, 7u, 255u}) {
        for (uint8_t format = 0; format <= 7; ++format) {
            for (uint8_t mode : {0, 1, 2, 3}) {
                for (uint16_t length : {0, 1, 2, 3}) {
                    // Only lists and variants take the element length from the description.
                    if (length != 0 && mode != 2 && mode != 3) {
                        // Modes 0 and 1 are tried with one length and modes 2 and 3 with four,
                        // which makes 10 rules for each type and format and 480 documents in all.
                        continue;
                    }
                    const TLegacyValueRule rule = Rule(type, format, mode, length);
                    const std::string text = PrintLegacyItems([&](tinyxml2::XMLPrinter& printer) {
                        for (const std::vector<uint8_t>& bytes : values) {
                            // All items share one tag, so only their order ties an item to its
                            // value. An item dropped or added would shift those after it and fail
                            // the comparison.
                            OpenXmlItemElement(printer, 0xDF01, "c");
                            PrintXmlValue(printer, PresentLegacyValue(bytes, rule));
                            printer.CloseElement();
                        }
                    });
                    tinyxml2::XMLDocument read;
                    ASSERT_EQ(read.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS);
                    std::vector<uint8_t> run = XmlDocumentToTLV(read);
                    TlvBuffer buffer{run.data(), static_cast<uint32_t>(run.size()), 0};
                    TlvItem item;
                    for (size_t i = 0; i < values.size(); ++i) {
                        // The walk needs one call of TlvFirstItem before any TlvNextItem, and both
                        // continue from the same buffer and item.
                        ASSERT_EQ(
                            i == 0 ? TlvFirstItem(&buffer, &item) : TlvNextItem(&buffer, &item), 1);
                        ASSERT_EQ(std::vector<uint8_t>(item.value.data,
                                                       item.value.data + item.value.length),
                                  values[i])
                            << "type " << type << " format " << int(format) << " mode " << int(mode)
                            << " length " << length << " value " << i;
                    }
                    // Every sixteenth document is kept for the file checks, 30 out of 480. The
                    // counter has already moved on when the name is built, so the names run
                    // every_byte_1, every_byte_17 and so on.
                    if (documents++ % 16 == 0) {
                        files.push_back(WriteTestFile(
                            dir, "every_byte_" + std::to_string(documents) + ".xml", text));
                    }
                }
            }
        }
    }
    // All files are handed over in one call after the loops, not one call for each document.
    EXPECT_EQ(XmllintFilesProblems(files), "");
    for (const std::string& file : files) {
        EXPECT_TRUE(IsValidUtf8File(file)) << file;
    }
}

// A long text whose escapes would make its element longer than one value may be is written so
// that the file still reads back.
TEST(LegacyValueRoundTrip, LongTextWithEscapesStaysReadable) {
    std::string text;
    // 32767 pairs and the final x make 65535 bytes, the most one value may hold. Escaped as \r\n
    // each pair takes four characters, which would make 131069.
    for (int i = 0; i < 32767; ++i) {
        text += "\r\n";
    }
    text += 'x';
    const std::vector<uint8_t> bytes = Text(text);
    const TLegacyValue value = PresentLegacyValue(bytes, Rule(1, 1));
    // Only the size and the way back are fixed here, so the presentation is free to choose any
    // spelling that keeps to the limit.
    EXPECT_LE(LegacyValueSize(value.dataType, value.valueCount, value.valueLength), 0xFFFFu);
    std::string xml;
    EXPECT_EQ(ThroughDocument(0x9F02, value, &xml), bytes);
}

}  // namespace
