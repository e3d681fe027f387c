// Reading XML parameter files: the bytes each element form gives, result codes and the exact
// diagnostics, the version rule and the description flag.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "core/regular_file.h"
#include "core/tests/support/odd_files.h"
#include "core/tests/xml_test_helpers.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"

using namespace xmltest;

namespace {

// Wraps the body in the root element and puts it in unescaped, so a row can pass raw 1251 bytes or
// an unclosed tag and the reader sees exactly those. No XML declaration is added; a row that needs
// one, or a different root, writes it itself.
std::string Document(const std::string& body, const char* version = "0.5") {
    std::string open = std::string("<") + kXmlRootName;
    // A null version leaves the whole attribute out, which VersionMissing expects to be refused
    // with code 1, the same code as a version that is too new.
    if (version != nullptr) {
        open += std::string(" version=\"") + version + "\"";
    }
    return open + ">" + body + "</" + kXmlRootName + ">";
}

// One input with everything a caller can observe from reading it. The expected bytes count on
// failure too: with a nonzero code they are the items finished before the failing one, not
// necessarily an empty run.
struct ReadCase {
    const char* name;
    std::string file;  // the whole file
    uint8_t code;
    // Compared as text with ToHex, so it needs upper-case digits without separators.
    const char* bytes;  // the run read, hexadecimal
    const char* err;    // standard error, exactly
    const char* out;    // standard output, exactly
};

// Must stay above kReadCases: the OtherRoot row keeps the pointer from c_str(), and objects in one
// source file are initialised in the order they are defined. Changing this string later would
// leave that row with a stale pointer.
const std::string kRootMessage = std::string("Root tag '") + kXmlRootName + "' not found.";

const ReadCase kReadCases[] = {
    // The forms the format defines.
    {"Unsigned",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"2\"><value>4660</value></tag>"), 0,
     "9F02023412", "", ""},
    {"Hex", Document("<tag id=\"9F02\" type=\"hex\" length=\"4\"><value>12345678</value></tag>"), 0,
     "9F020478563412", "", ""},
    {"HexUpperCaseType",
     Document("<tag id=\"9F02\" type=\"HEX\" length=\"2\"><value>ab</value></tag>"), 0,
     "9F0202AB00", "", ""},
    {"HexWithPrefix",
     Document("<tag id=\"9F02\" type=\"hex\" length=\"1\"><value>0x1F</value></tag>"), 0,
     "9F02011F", "", ""},
    {"NumberWithBlanks",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"1\"><value>\n  7\n</value></tag>"), 0,
     "9F020107", "", ""},
    {"Ip", Document("<tag id=\"DF03\" type=\"ip\"><value>192.168.1.10</value></tag>"), 0,
     "DF0304C0A8010A", "", ""},
    {"String", Document("<tag id=\"DF01\" type=\"string\"><value>A\\nB\\\\</value></tag>"), 0,
     "DF0104410A425C", "", ""},
    {"StringCyrillic",
     Document("<tag id=\"DF01\" type=\"string\"><value>\xCF\xF0\xE8\xE2</value></tag>"), 0,
     "DF01048FE0A8A2", "", ""},
    // A peer writes the pseudographics ╕║┐ of 866 unchanged; they are not ё є ї of 1251.
    {"StringPeerPseudographics",
     Document("<tag id=\"DF01\" type=\"string\"><value>\xB8\xBA\xBF</value></tag>"), 0,
     "DF0103B8BABF", "", ""},
    {"StringPeerYoIsNotConverted",
     Document("<tag id=\"DF01\" type=\"string\"><value>\xA8</value></tag>"), 0, "DF0101A8", "",
     ""},
    {"StringAttributeTrue", Document("<tag id=\"DF01\" string=\"TRUE\"><value>A\\rB</value></tag>"),
     0, "DF0103410D42", "", ""},
    {"StringEmptyIsSpace", Document("<tag id=\"DF01\" type=\"string\"><value/></tag>"), 0,
     "DF010120", "", ""},
    {"HexTypeBeatsStringAttribute",
     Document("<tag id=\"DF01\" type=\"hex\" length=\"1\" string=\"true\"><value>41</value></tag>"),
     0, "DF010141", "", ""},
    {"Untyped", Document("<tag id=\"5A\"><value>01AB</value></tag>"), 0, "5A0201AB", "", ""},
    {"UntypedLowerCase", Document("<tag id=\"5a\"><value>01ab</value></tag>"), 0, "5A0201AB", "",
     ""},
    {"UntypedEmptyWarns", Document("<tag id=\"5A\"><value/></tag>"), 0, "5A00",
     "Warning: Tag without data!", ""},
    {"UntypedSeveralValues", Document("<tag id=\"5A\"><value>01</value><value>02</value></tag>"), 0,
     "5A020102", "", ""},
    {"UnknownTypeIsUntyped", Document("<tag id=\"5A\" type=\"date\"><value>0102</value></tag>"), 0,
     "5A020102", "", ""},
    {"BinTable",
     Document("<tag id=\"DF16\" type=\"bintable\"><value>12345678876543210A</value>"
              "<value>00000001000000020B</value></tag>"),
     0,
     "DF16121234567887654321"
     "0A00000001000000020B",
     "", ""},
    {"NoValueElement", Document("<!--c--><tag id=\"5A\"><!--Name--></tag>"), 0, "5A00", "", ""},
    {"ConstructedEmptyWarns", Document("<tag id=\"E1\"/>"), 0, "E100",
     "Warning: A constructed tag is empty!", ""},
    {"Constructed",
     Document("<tag id=\"E1\"><tag id=\"5A\"><value>01</value></tag><!--x-->"
              "<tag id=\"FF8001\"><tag id=\"5A\"><value>02</value></tag></tag></tag>"),
     0, "E10A5A0101FF8001035A0102", "", ""},
    {"RootWithoutChildren", Document(""), 0, "", "", ""},
    {"RootWithCommentOnly", Document("<!--nothing-->text"), 0, "", "", ""},
    {"DeclarationAndComments",
     "<?xml version=\"1.0\"?><!--c-->" + Document("<tag id=\"5A\"><value>01</value></tag>"), 0,
     "5A0101", "", ""},
    {"LowerCaseTagElement", Document("<TAG id=\"5A\"><value>01</value></TAG>"), 0, "5A0101", "",
     ""},
    // Versions.
    {"Version01", Document("", "0.1"), 0, "", "", ""},
    {"Version00", Document("", "0.0"), 0, "", "", ""},
    {"Version06", Document("", "0.6"), 1, "", "", ""},
    {"Version10", Document("", "1.0"), 1, "", "", ""},
    {"VersionText", Document("", "abc"), 1, "", "", ""},
    {"VersionOneNumber", Document("", "0"), 1, "", "", ""},
    {"VersionNegative", Document("", "-1.5"), 0, "", "", ""},
    {"VersionSigned", Document("", "+0.-5"), 0, "", "", ""},
    {"VersionSignWithoutDigits", Document("", "0.-"), 1, "", "", ""},
    {"VersionTwoDigitMinor", Document("", "0.10"), 1, "", "", ""},
    {"VersionWithSpaces", Document("", " 0. 5 "), 0, "", "", ""},
    {"VersionMissing", Document("", nullptr), 1, "", "", ""},
    // Files that are not parameter files.
    {"OtherRoot", "<ITEMS version=\"0.5\"/>", 3, "", "", kRootMessage.c_str()},
    {"NotXml", "\x01\x02 binary", 9, "", "", ""},
    {"EmptyFile", "", 9, "", "", ""},
    {"UnclosedElement", Document("<tag id=\"5A\">"), 9, "", "", ""},
    // Malformed content: code 4 with the items before the failing one.
    {"IdNotHex", Document("<tag id=\"5A\"><value>01</value></tag><tag id=\"XYZ\"/>"), 4, "5A0101",
     "Error: sscanf error!", ""},
    {"IdMissing", Document("<tag><value>01</value></tag>"), 4, "", "Error: sscanf error!", ""},
    {"IdTooLong", Document("<tag id=\"1DF8001FF\"><value>01</value></tag>"), 4, "",
     "Error: sscanf error!", ""},
    {"IdWithPrefix", Document("<tag id=\"0x5A\"><value>01</value></tag>"), 4, "",
     "Error: sscanf error!", ""},
    {"IdZero", Document("<tag id=\"0\"><value>01</value></tag>"), 4, "",
     "Error: invalid tag id '0'", ""},
    {"IdNotCanonical", Document("<tag id=\"5A01\"><value>01</value></tag>"), 4, "",
     "Error: invalid tag id '5A01'", ""},
    {"IdTruncatedChain", Document("<tag id=\"9F81\"><value>01</value></tag>"), 4, "",
     "Error: invalid tag id '9F81'", ""},
    {"HexWithoutLength", Document("<tag id=\"9F02\" type=\"hex\"><value>12</value></tag>"), 4, "",
     "Error: sscanf error!", ""},
    {"LengthNotANumber",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"two\"><value>12</value></tag>"), 4, "",
     "Error: sscanf error!", ""},
    {"LengthZero", Document("<tag id=\"9F02\" type=\"hex\" length=\"0\"><value>12</value></tag>"),
     4, "", "Error: invalid value length '0'", ""},
    {"LengthBeyondNumber",
     Document("<tag id=\"9F02\" type=\"hex\" length=\"8\"><value>12</value></tag>"), 4, "",
     "Error: invalid value length '8'", ""},
    {"NumberNotANumber",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"2\"><value>12a</value></tag>"), 4, "",
     "Error: invalid number '12a'", ""},
    {"NumberNegative",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"4\"><value>-1</value></tag>"), 4, "",
     "Error: invalid number '-1'", ""},
    {"NumberBeyond32Bits",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"4\"><value>4294967296</value></tag>"), 4,
     "", "Error: invalid number '4294967296'", ""},
    {"NumberBeyondLength",
     Document("<tag id=\"9F02\" type=\"unsigned\" length=\"1\"><value>256</value></tag>"), 4, "",
     "Error: invalid number '256'", ""},
    {"SecondValue",
     Document("<tag id=\"9F02\" type=\"hex\" length=\"1\"><value>1</value><value>2</value></tag>"),
     4, "", "Error: more than one value in tag 9F02", ""},
    {"IpNotParsed", Document("<tag id=\"DF03\" type=\"ip\"><value>1.2.3</value></tag>"), 4, "",
     "Error: invalid ip address '1.2.3'", ""},
    {"IpPartTooLarge", Document("<tag id=\"DF03\" type=\"ip\"><value>1.2.3.256</value></tag>"), 4,
     "", "Error: invalid ip address '1.2.3.256'", ""},
    {"BinTableRowRefused", Document("<tag id=\"DF16\" type=\"bintable\"><value>1234</value></tag>"),
     4, "", "Bin table element '1234'error\n", ""},
    {"BinTableRowNotHex",
     Document("<tag id=\"DF16\" type=\"bintable\"><value>12345678876543210AZZ</value></tag>"), 4,
     "", "Error: invalid hex data '12345678876543210AZZ'", ""},
    {"UntypedOddDigits", Document("<tag id=\"5A\"><value>01A</value></tag>"), 4, "",
     "Error: invalid hex data '01A'", ""},
    {"UntypedNotHex", Document("<tag id=\"5A\"><value>01 AB</value></tag>"), 4, "",
     "Error: invalid hex data '01 AB'", ""},
    {"StringBadEscape",
     Document("<tag id=\"5A\"><value>01</value></tag>"
              "<tag id=\"DF01\" type=\"string\"><value>A\\tB</value></tag>"),
     8, "5A0101", "Error xml-string in string'A\\tB' in substring '\\tB'", ""},
    {"StringTrailingBackslash",
     Document("<tag id=\"DF01\" type=\"string\"><value>A\\</value></tag>"), 8, "",
     "Error xml-string in string'A\\' in substring '\\'", ""},
    {"ElementNotTag", Document("<tag id=\"5A\"><value>01</value></tag><item/>"), 4, "5A0101",
     "Error: unexpected element 'item'", ""},
    {"PrimitiveHoldsTag", Document("<tag id=\"5A\"><tag id=\"5B\"><value>01</value></tag></tag>"),
     4, "", "Error: unexpected element 'tag'", ""},
    {"ConstructedHoldsValue", Document("<tag id=\"E1\"><value>01</value></tag>"), 4, "",
     "Error: unexpected element 'value'", ""},
    {"NestedFailureKeepsOuterItems",
     Document(
         "<tag id=\"5A\"><value>01</value></tag><tag id=\"E1\"><tag id=\"5B\"><value>02</value>"
         "</tag><tag id=\"5C\"><value>X</value></tag></tag>"),
     4, "5A0101", "Error: invalid hex data 'X'", ""},
};

// Carries only the row; files, captures and sinks are locals of the test body, so no row can
// affect another.
class XmlReader : public ::testing::TestWithParam<ReadCase> {};

// Writes the row's file, loads it once with both streams captured and a sink installed, and then
// compares three views of the same messages: standard error, standard output and what the sink
// collected.
TEST_P(XmlReader, CodeBytesAndDiagnostics) {
    const ReadCase& c = GetParam();
    TempDir dir;
    std::string path = dir.File("in.xml");
    WriteText(path, c.file);
    // Declared outside the sink's scope because the lambda holds a reference to it and the
    // comparison comes after the sink is gone.
    std::string sunk;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Loaded loaded;
    {
        // A sink gets what the streams get, and the streams stay as they are.
        ScopedXmlMessageSink sink([&sunk](const XmlMessage& m) {
            // rfind with position 0 can match only at the start, so this is a prefix test. Either
            // sign is enough to skip a message: a line number, or a parser error name that comes
            // without a line. Without the filter the NotXml row would collect text that its empty
            // streams do not have.
            if (m.xmlLine == 0 && m.text.rfind("XML_ERROR", 0) != 0) {
                sunk += m.text;  // the sink-only details of code 9 aside
            }
        });
        loaded = Load(path);
    }
    // Both captures end before the first EXPECT, since googletest prints failures to standard
    // output and a capture still running would swallow them.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.code, loaded.code);
    EXPECT_EQ(c.bytes, ToHex(loaded.bytes));
    EXPECT_EQ(c.err, err);
    EXPECT_EQ(c.out, out);
    // Joining error text before output text is independent of the real order only because no row
    // expects text on both streams. A row that did would have to emit them in this order.
    EXPECT_EQ(std::string(c.err) + c.out, sunk);
}

// The row name becomes the test name suffix, so it must be unique within the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, XmlReader, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls LoadTlvFromXml directly, because the state of the caller's buffer after a failure is part
// of what is checked here.
TEST(XmlReaderFile, MissingFileIsCodeTen) {
    TempDir dir;
    std::string path = dir.File("absent.xml");
    testing::internal::CaptureStderr();
    // Address 1 is no valid allocation, so a loader that released the old buffer would crash, and
    // one that returned early without resetting it would fail the two checks on data and length.
    TlvBuffer run{reinterpret_cast<uint8_t*>(1), 5, 3};  // overwritten, never freed
    uint8_t code = LoadTlvFromXml(path, &run, nullptr);
    EXPECT_EQ("File '" + path + "' not found\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(kXmlFileNotFound, code);
    EXPECT_EQ(nullptr, run.data);
    EXPECT_EQ(0u, run.length);
}

// A file that exists but cannot be opened (here: a link that names itself) is not "not found".
TEST(XmlReaderFile, FileThatCannotBeOpenedIsNotXml) {
    TempDir dir;
    std::string path = dir.File("loop.xml");
    // The relative target is resolved in the link's own directory, so the link leads back to
    // itself and opening it fails with ELOOP. This works for root as well, whom permission bits
    // would not stop.
    ASSERT_EQ(0, ::symlink("loop.xml", path.c_str()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(kXmlNotXml, Load(path).code);
    // Code 9 is silent on the streams, unlike code 10, which prints its message; the cause reaches
    // only a sink.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

// A directory exists, so it must not be reported as code 10. Its system error, EISDIR, is checked
// through the sink in the test below.
TEST(XmlReaderFile, DirectoryIsNotXml) {
    TempDir dir;
    EXPECT_EQ(kXmlNotXml, Load(dir.Path()).code);
}

// What only a sink learns: the system error behind a file that cannot be read, and where a file
// stops being XML; warnings are marked as such.
TEST(XmlReaderSink, GivesCausesTheStreamsNeverCarried) {
    TempDir dir;
    // The line break matters: b is opened and wrongly closed by the end of a on the second line,
    // which gives the expected xmlLine of 2.
    WriteText(dir.File("broken.xml"), "<a>\n<b></a>");
    WriteText(dir.File("warned.xml"), std::string("<") + kXmlRootName +
                                          " version=\"0.5\"><tag id=\"E1\"/></" + kXmlRootName +
                                          ">");
    // A FIFO that nothing writes to, and a (sparse) file above the limit: refused before reading.
    coretest::MakeOddFile(dir.File("pipe.xml"), coretest::TOddFile::Fifo);
    // A device like this never reaches an end of file, so the refusal has to come from the file's
    // kind and not from reading it. It expects the same text as the pipe.
    coretest::MakeOddFile(dir.File("zero.xml"), coretest::TOddFile::DevZeroLink);
    coretest::MakeOddFile(dir.File("large.xml"), coretest::TOddFile::BeyondLimit,
                          kMaxParameterFileBytes);
    // Each row lists only the message fields that matter, in the order text, system error,
    // warning, line; the trailing ones left out take their defaults, and those are compared as
    // well.
    struct {
        std::string path;
        uint8_t code;
        // Only the last message delivered is compared, so earlier ones for the same file would not
        // fail the row.
        XmlMessage last;
    } cases[] = {
        {dir.File("absent.xml"), kXmlFileNotFound,
         {"File '" + dir.File("absent.xml") + "' not found\n", ENOENT}},
        {dir.Path(), kXmlNotXml, {"Cannot open file '" + dir.Path() + "'", EISDIR}},
        {dir.File("pipe.xml"), kXmlNotXml, {"это не обычный файл"}},
        {dir.File("large.xml"), kXmlNotXml, {"файл больше допустимых 512 МиБ"}},
        {dir.File("zero.xml"), kXmlNotXml, {"это не обычный файл"}},
        {dir.File("broken.xml"), kXmlNotXml, {"XML_ERROR_MISMATCHED_ELEMENT", 0, false, 2}},
        {dir.File("warned.xml"), kXmlOk, {"Warning: A constructed tag is empty!", 0, true}},
    };
    for (const auto& c : cases) {
        std::vector<XmlMessage> messages;
        testing::internal::CaptureStderr();
        uint8_t code;
        {
            // Stores copies, because the messages are examined after the load has returned and the
            // sink has ended.
            ScopedXmlMessageSink sink([&messages](const XmlMessage& m) { messages.push_back(m); });
            code = Load(c.path).code;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.code, code) << c.path;
        // Has to be an ASSERT: back() on an empty vector is undefined. It ends the whole test, so
        // the remaining rows are not run after it fails.
        ASSERT_FALSE(messages.empty()) << c.path;
        EXPECT_EQ(c.last.text, messages.back().text);
        EXPECT_EQ(c.last.systemError, messages.back().systemError) << c.path;
        EXPECT_EQ(c.last.warning, messages.back().warning) << c.path;
        EXPECT_EQ(c.last.xmlLine, messages.back().xmlLine) << c.path;
        // Limited to code 9 because the absent and warned rows do write to standard error.
        if (code == kXmlNotXml) {
            EXPECT_EQ("", err);  // as before: code 9 writes nothing
        }
    }
}

// Each load names an absent file and so yields exactly one message, which makes the counters show
// who heard it. The inner sink replaces the outer one instead of adding to it: if both heard
// a.xml, outer would end at 2.
TEST(XmlReaderSink, ScopesNestAndEnd) {
    TempDir dir;
    int outer = 0;
    int inner = 0;
    testing::internal::CaptureStderr();
    {
        ScopedXmlMessageSink first([&outer](const XmlMessage&) { ++outer; });
        {
            ScopedXmlMessageSink second([&inner](const XmlMessage&) { ++inner; });
            Load(dir.File("a.xml"));
        }
        // The second sink is destroyed by now, so this message must go to the first one again,
        // taking outer from 0 to 1.
        Load(dir.File("b.xml"));
    }
    // With no sink left, neither counter may move; the lambdas' scopes are over.
    Load(dir.File("c.xml"));
    // The text is not needed, but the call is: it ends the capture and restores standard error.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, inner);
    EXPECT_EQ(1, outer);
}

TEST(XmlReaderFile, OutputCursorIsZero) {
    TempDir dir;
    std::string path = dir.File("in.xml");
    WriteText(path, Document("<tag id=\"5A\"><value>01</value></tag>"));
    // The cursor starts at 7, past the end of the three bytes that will be read, so a loader that
    // left it alone would be noticed.
    TlvBuffer run{nullptr, 0, 7};
    ASSERT_EQ(kXmlOk, LoadTlvFromXml(path, &run, nullptr));
    EXPECT_EQ(0u, run.cursor);
    EXPECT_EQ(3u, run.length);
    // The loaded run belongs to the caller and is an array allocation, hence delete[].
    delete[] run.data;
}

// Holds only the root's content; the test wraps it with Document, so the version is always an
// accepted one.
struct FlagCase {
    const char* name;
    std::string body;
    int expected;  // 0 false, 1 true, -1 untouched
};

// The first element decides, with comments before it passed over. An element named tag sets the
// flag either way, true only for id FF8001 in any letter case and false even when the id is
// missing. Another element name, or no element, leaves the caller's value as it was.
const FlagCase kFlagCases[] = {
    {"DescriptionRoot", "<tag id=\"FF8001\"/>", 1},
    {"DescriptionRootLowerCase", "<TAG id=\"ff8001\"/>", 1},
    {"ParameterSet", "<tag id=\"9F02\"><value>01</value></tag>", 0},
    {"AfterComment", "<!--x--><tag id=\"FF8001\"/>", 1},
    {"NoId", "<tag/>", 0},
    {"Empty", "", -1},
    {"OtherElement", "<item id=\"FF8001\"/>", -1},
};

class XmlDescriptionFlag : public ::testing::TestWithParam<FlagCase> {};

// Runs each row from both starting values, since from false alone a flag set to false could not be
// told from one never touched.
TEST_P(XmlDescriptionFlag, SetFromTheFirstElement) {
    const FlagCase& c = GetParam();
    TempDir dir;
    std::string path = dir.File("in.xml");
    WriteText(path, Document(c.body));
    for (bool initial : {false, true}) {
        bool flag = initial;
        TlvBuffer run{};
        testing::internal::CaptureStderr();
        // The result code is ignored on purpose of the check: the OtherElement body is malformed
        // content, and the flag rule must hold for it too.
        LoadTlvFromXml(path, &run, &flag);
        testing::internal::GetCapturedStderr();
        delete[] run.data;
        // For -1 the expected value is whatever this pass started with; otherwise it is whether
        // expected equals 1.
        EXPECT_EQ(c.expected < 0 ? initial : c.expected == 1, flag) << initial;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, XmlDescriptionFlag, ::testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Damaged files never crash the reader: each gives one of its codes.
TEST(XmlReaderFile, DamagedFilesGiveACode) {
    // Damages a known good file at random and checks two things for each variant: the code is one
    // the reader defines, and the bytes returned still divide exactly into items, whether or not
    // the load succeeded.
    std::string original = ReadText(std::string(TEST_SOURCE_DIR) + "/data/xml/hand_written.xml");
    // An empty text would leave nothing to damage, and the loop would then say nothing about the
    // reader.
    ASSERT_FALSE(original.empty());
    // Characters that matter to the formats involved, such as markup, quotes, entity signs,
    // hexadecimal digits, the x of a prefix and the backslash of escapes, so that damage reaches
    // beyond the XML parser into the value checks.
    const char replacements[] = "<>/\"=-!?&;#x0aAfFtT \\\n";
    // The fixed seed makes the same build produce the same sequence, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    TempDir dir;
    std::string path = dir.File("damaged.xml");
    for (int n = 0; n < 1000; ++n) {
        // Starts again from the original each round; otherwise damage would pile up and soon
        // nearly every file would stop at code 9.
        std::string text = original;
        DamageText(text, random, 4, replacements);
        WriteText(path, text);
        // Diagnostics are captured only to keep them out of the test log; their text depends on
        // the damage and is not checked.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Loaded loaded = Load(path);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // Code 10 is left out because the file has just been written. The failure message casts to
        // int, as a uint8_t would be printed as a character.
        EXPECT_TRUE(loaded.code == 0 || loaded.code == 1 || loaded.code == 3 || loaded.code == 4 ||
                    loaded.code == 8 || loaded.code == 9)
            << int(loaded.code);
        // What was read is always a well-formed run.
        Bytes bytes = loaded.bytes;
        TlvBuffer run = BufferOver(bytes);
        TlvItem item{};
        uint32_t walked = 0;
        // Steps over top-level items only; a constructed item counts once with its whole content.
        // For 5A0101 followed by E100 the sizes are 3 and 2, matching 5 bytes.
        for (int found = TlvFirstItem(&run, &item); found; found = TlvNextItem(&run, &item)) {
            walked += item.itemSize;
        }
        // An item cut short, or bytes left behind the last one, would make the sum differ. An
        // empty run passes with 0 on both sides.
        EXPECT_EQ(bytes.size(), walked) << ToHex(bytes);
    }
}

}  // namespace
