// Reading an XML parameter file a piece at a time against reading it as one tree: for every file
// the same code, bytes (also the part read before a failure), description flag and messages, at
// piece bounds small enough to cut each file into many pieces and to enter every constructed
// element; and the pieces really give the result for the files the format writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/tests/xml_test_helpers.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_reader.h"

using namespace xmltest;

namespace {

// A std::string, so that the literals around it can be joined with +. It must stay above kCases,
// whose rows use it while they are being initialized.
const std::string kRoot = kXmlRootName;

// Wraps the body in a root element of the given version. Cases below expect the pieces to read
// versions 0.5 and 0.1, and 0.6 and 1.0 to go to the whole-document reader.
std::string Document(const std::string& body, const std::string& version = "0.5") {
    return "<" + kRoot + " version=\"" + version + "\">" + body + "</" + kRoot + ">";
}

// Nothing is escaped, so a caller can pass a CDATA section or a bad id and have it land in the
// file as it stands.
std::string Value(const std::string& id, const std::string& value) {
    return "<tag id=\"" + id + "\"><value>" + value + "</value></tag>";
}

// Constructed items nested `levels` deep around one primitive item.
std::string Nested(int levels) {
    // The start and end tags grow side by side. Two levels give two E1 elements around the 5A
    // item, all of which then sits one level deeper inside the root.
    std::string open;
    std::string close;
    for (int i = 0; i < levels; ++i) {
        open += "<tag id=\"E1\">";
        close += "</tag>";
    }
    return open + Value("5A", "01") + close;
}

// A constructed item of `count` children, some of them constructed groups, with comments.
std::string Large(const std::string& id, int count, const std::string& inner = "") {
    std::string body = "<tag id=\"" + id + "\">\n";
    for (int i = 0; i < count; ++i) {
        body += "  <!--item " + std::to_string(i) + "-->\n";
        // Children 3, 10, 17 and so on are groups with a value and an empty constructed item of
        // their own, so a reader that enters the outer element meets further elements to enter or
        // step over.
        if (i % 7 == 3) {
            body += "  <tag id=\"E2\">" + Value("5B", "0A0B") + "<tag id=\"E3\"/></tag>\n";
        } else {
            body += "  <tag id=\"DF01\" type=\"string\"><value>n" + std::to_string(i) +
                    "</value></tag>\n";
        }
        // The extra content follows child count / 2, with ordinary children on both sides. With a
        // count of 100 it comes after child 50, so an error placed there is met when many children
        // have already been read.
        if (i == count / 2) {
            body += inner;
        }
    }
    return body + "</tag>";
}

// Which reader gives the result.
enum class Reader : uint8_t { kPieces, kWhole };

// One file and the reader that must give its result. The visible outcome has to be the same either
// way; reader only pins down which path was taken, so that a change which quietly sends files to
// the slower path fails too.
struct Case {
    const char* name;
    // The raw bytes of the file, which may include a zero byte, so rows that need one add it as a
    // std::string of length 1.
    std::string file;
    Reader reader;
};

// gtest finds this by overload when it describes a parameter; without it a failure would print the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Warnings alone leave a file to the pieces, while a failure anywhere sends it to the
// whole-document reader, even after elements that read well, as in BadId. Some valid forms go
// there too, such as a processing instruction inside the root. Depth counts as well: 40 nested
// levels are read in pieces, 70 and 120 are not. A zero byte ends the document if it follows the
// root, so the garbage after it is ignored, but inside the root it is a failure. A child of the
// Large items takes about 70 bytes, so 120 of them exceed the bound of 1000.
const Case kCases[] = {
    // Files the pieces read.
    {"Flat",
     Document(Value("5A", "01AB") +
              "<tag id=\"9F02\" type=\"unsigned\" length=\"2\"><value>4660</value></tag>"
              "<tag id=\"DF03\" type=\"ip\"><value>10.0.0.1</value></tag>"
              "<tag id=\"DF16\" type=\"bintable\"><value>12345678876543210A</value></tag>"),
     Reader::kPieces},
    {"CommentsAndTextBetween",
     Document("\n  <!-- first <tag id=\"77\"/> -->text<!---->" + Value("5A", "01") +
              "more text<!-- - -- - -->" +
              "<tag id=\"5B\"><!--name--><value>02</value><!--x--></tag>"),
     Reader::kPieces},
    {"CDataInValuesAndBetween",
     Document("<![CDATA[<tag id=\"77\">]]>"
              "<tag id=\"DF01\" type=\"string\"><value><![CDATA[a<b>&amp;</value>]]></value></tag>"
              "<![CDATA[]]>" +
              Value("5A", "<![CDATA[01]]>")),
     Reader::kPieces},
    {"Entities",
     Document("<tag id=\"&#53;A\"><value>0&#x31;</value></tag>"
              "<tag id=\"DF01\" type=\"string\"><value>&lt;&gt;&quot;&apos;&amp;&#65;&bad;</value>"
              "</tag>"),
     Reader::kPieces},
    {"MarkupInAttributeValues",
     Document("<tag id=\"5A\" note=\"a>b/>\" other='say \"</tag>\"'><value>01</value></tag>"
              "<tag note=\"<!--\" id=\"5B\"><value>02</value></tag>"
              "<tag id='5C' note=\"&quot;]]>\"><value>03</value></tag>"),
     Reader::kPieces},
    {"WhiteSpaceVariants",
     Document("<tag\tid = \"5A\"\r\n type='hex' length=\"1\" ><value >1</value\n></tag\t>"
              "<tag id=\"5B\"type=\"hex\"length=\"1\"><value>2</value></tag>"
              "<tag id=\"E1\" />\n\t\r\n"),
     Reader::kPieces},
    {"CrLfLines",
     "<?xml version=\"1.0\"?>\r\n<" + kRoot + " version=\"0.5\">\r\n  " + Value("5A", "01") +
         "\r\n  <tag id=\"DF01\" type=\"string\"><value>a\r\nb</value></tag>\r\n</" + kRoot +
         ">\r\n",
     Reader::kPieces},
    {"ByteOrderMark", "\xEF\xBB\xBF" + Document(Value("5A", "01")), Reader::kPieces},
    {"ByteOrderMarkAfterBlanks", " \n\xEF\xBB\xBF" + Document(Value("5A", "01")), Reader::kPieces},
    {"DeclarationDoctypeComments",
     "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE parameters>\n<!-- c -->\n" +
         Document(Value("5A", "01")),
     Reader::kPieces},
    {"TextBeforeRoot", "stray" + Document(Value("5A", "01")), Reader::kPieces},
    {"TrailingCommentsAndBlanks", Document(Value("5A", "01")) + "\n<!-- end -->  <!---->\n\t",
     Reader::kPieces},
    {"NulAfterRoot", Document(Value("5A", "01")) + std::string(1, '\0') + "<<garbage",
     Reader::kPieces},
    {"SelfClosedRoot", "<" + kRoot + " version=\"0.5\"/>", Reader::kPieces},
    {"RootWithoutChildren", Document(""), Reader::kPieces},
    {"RootWithTextOnly", Document("text<!--c-->text"), Reader::kPieces},
    {"ConstructedEmpty",
     Document("<tag id=\"E1\"/><tag id=\"E2\"></tag><tag id=\"E3\"><!--c--> text </tag>"),
     Reader::kPieces},
    {"WarningsInOrder",
     Document("<tag id=\"5A\"><value/></tag><tag id=\"E1\"/>"
              "<tag id=\"E2\"><tag id=\"5B\"><value/></tag><tag id=\"E3\"/></tag>"),
     Reader::kPieces},
    {"Nested",
     Document("<tag id=\"E1\">" + Value("5A", "01") + "<!--x--><tag id=\"FF8001\">" +
              Value("5A", "02") + "</tag></tag>"),
     Reader::kPieces},
    {"DeepNesting", Document(Nested(40)), Reader::kPieces},
    {"LargeConstructed", Document(Value("5A", "01") + Large("E1", 120) + Value("5C", "03")),
     Reader::kPieces},
    {"LargeConstructedInside", Document(Large("E1", 60, Large("FF01", 50, "<tag id=\"E4\"/>"))),
     Reader::kPieces},
    {"LargeDescription", Document(Large("FF8001", 80) + Value("5A", "01")), Reader::kPieces},
    {"LargePrimitive",
     Document("<tag id=\"DF01\" type=\"string\"><value>" + std::string(3000, 'x') +
              "</value></tag>"),
     Reader::kPieces},
    {"LargeSelfClosed", Document("<tag id=\"E1\" note=\"" + std::string(500, 'n') + "\"/>"),
     Reader::kPieces},
    {"LargeWithoutChildElements",
     Document("<tag id=\"E1\"><!--" + std::string(500, 'c') + "-->" + std::string(500, 't') +
              "</tag>"),
     Reader::kPieces},
    {"DescriptionLowerCase", Document("<TAG id=\"ff8001\"/>"), Reader::kPieces},
    {"ParameterSet", Document(Value("9F02", "01")), Reader::kPieces},
    {"NameCharacters",
     Document("<tag id=\"5A\" x:y-z.w_9=\"1\" _a='2' \xC0\xC1=\"3\"><value>01</value></tag>"),
     Reader::kPieces},
    {"OldVersion", Document(Value("5A", "01"), "0.1"), Reader::kPieces},

    // Files read whole: failures, and forms the pieces do not take.
    {"EmptyFile", "", Reader::kWhole},
    {"BlanksOnly", " \n\t", Reader::kWhole},
    {"NotXml", "\x01\x02 binary", Reader::kWhole},
    {"FirstElementNotTag", Document("<item/>" + Value("5A", "01")), Reader::kWhole},
    {"FirstTagWithoutId", Document("<tag/>"), Reader::kWhole},
    {"BadId", Document(Value("5A", "01") + "<tag id=\"XYZ\"/>" + Value("5B", "02")),
     Reader::kWhole},
    {"InvalidTagId", Document(Value("5A01", "01")), Reader::kWhole},
    {"BadEscape",
     Document(Value("5A", "01") + "<tag id=\"DF01\" type=\"string\"><value>A\\tB</value></tag>"),
     Reader::kWhole},
    {"WarningThenError",
     Document("<tag id=\"5A\"><value/></tag><tag id=\"E1\"/><tag id=\"5B\">"
              "<value>X</value></tag>"),
     Reader::kWhole},
    {"ErrorInsideLargeConstructed",
     Document(Value("5A", "01") + Large("E1", 100, Value("5C", "XY"))), Reader::kWhole},
    {"ErrorThenMalformed", Document("<tag id=\"XYZ\"/>" + Value("5A", "01") + "<tag></tga>"),
     Reader::kWhole},
    {"PiInsideRoot", Document(Value("5A", "01") + "<?pi data?>" + Value("5B", "02")),
     Reader::kWhole},
    {"DoctypeInsideRoot", Document(Value("5A", "01") + "<!DOCTYPE x>" + Value("5B", "02")),
     Reader::kWhole},
    {"DeeperThanTheScannerFollows", Document(Nested(70)), Reader::kWhole},
    {"DeeperThanTheParserTakes", Document(Nested(120)), Reader::kWhole},
    {"MalformedAtTheBeginning", "<<" + Document(Value("5A", "01")), Reader::kWhole},
    {"UnfinishedRootStartTag", "<" + kRoot + " version=\"0.5\"" + Value("5A", "01"),
     Reader::kWhole},
    {"MalformedOnALaterLine",
     Document("\n" + Value("5A", "01") + "\n\n<tag id=\"5B\"><value>02</value></tga>\n"),
     Reader::kWhole},
    {"EndTagBeforeRoot", "</x>" + Document(Value("5A", "01")), Reader::kWhole},
    {"ElementOfAnotherName", Document(Value("5A", "01") + "<\xC0\xC1/>"), Reader::kWhole},
    {"MalformedInTheMiddle",
     Document(Value("5A", "01") + "<tag id=\"5B\"><value>02</value></tga>" + Value("5C", "03")),
     Reader::kWhole},
    {"MismatchInsideLargeConstructed",
     Document(Large("E1", 100, "<tag id=\"E2\"><tag id=\"E3\"></tag></tag></tag>")),
     Reader::kWhole},
    {"MalformedAtTheEnd",
     "<" + kRoot + " version=\"0.5\">" + Value("5A", "01") + "</" + kRoot + "x>", Reader::kWhole},
    {"UnclosedRoot", "<" + kRoot + " version=\"0.5\">" + Value("5A", "01"), Reader::kWhole},
    {"UnclosedElement", Document("<tag id=\"5A\">"), Reader::kWhole},
    {"UnclosedComment", Document(Value("5A", "01") + "<!-- open"), Reader::kWhole},
    {"UnclosedCData", Document("<tag id=\"5A\"><value><![CDATA[01</value></tag>"), Reader::kWhole},
    {"UnclosedAttribute", Document("<tag id=\"5A><value>01</value></tag>"), Reader::kWhole},
    {"DuplicateAttribute", Document("<tag id=\"5A\" id=\"5B\"><value>01</value></tag>"),
     Reader::kWhole},
    {"DuplicateRootAttribute",
     "<" + kRoot + " version=\"0.5\" version=\"0.4\">" + Value("5A", "01") + "</" + kRoot + ">",
     Reader::kWhole},
    {"SlashWithoutClose", Document("<tag id=\"E1\"/ >"), Reader::kWhole},
    {"SpaceAfterLessThan", Document("< tag id=\"5A\"><value>01</value></tag>"), Reader::kWhole},
    {"EndTagWithAttribute", Document("<tag id=\"5A\"><value>01</value></tag x=\"1\">"),
     Reader::kWhole},
    {"NulInsideRoot",
     "<" + kRoot + " version=\"0.5\">" + Value("5A", "01") + std::string(1, '\0') + "</" + kRoot +
         ">",
     Reader::kWhole},
    {"TrailingText", Document(Value("5A", "01")) + "junk", Reader::kWhole},
    {"TrailingElement", Document(Value("5A", "01")) + "<tag id=\"5B\"/>", Reader::kWhole},
    {"TrailingEndTag", Document(Value("5A", "01")) + "</x>junk<", Reader::kWhole},
    {"TrailingDeclaration", Document(Value("5A", "01")) + "<?xml version=\"1.0\"?>",
     Reader::kWhole},
    {"SecondRoot", Document(Value("5A", "01")) + Document(Value("5B", "02")), Reader::kWhole},
    {"NewerVersion", Document(Value("5A", "01"), "0.6"), Reader::kWhole},
    {"BadVersionThenMalformed", Document(Value("5A", "01") + "<a></b>", "1.0"), Reader::kWhole},
    {"VersionMissing", "<" + kRoot + ">" + Value("5A", "01") + "</" + kRoot + ">", Reader::kWhole},
    {"OtherRoot", "<ITEMS version=\"0.5\">" + Value("5A", "01") + "</ITEMS>", Reader::kWhole},
    {"RootNotFirst", "<other/>" + Document(Value("5A", "01")), Reader::kWhole},
    {"RootNotFirstOtherUnclosed", "<other>" + Document(Value("5A", "01")), Reader::kWhole},
};

// Piece bounds: every element its own piece and every constructed one entered, a few elements a
// piece, and the bound the reader uses.
const size_t kBounds[] = {1, 24, 100, 1000, kXmlChunkBytes};

// Everything a read gives that a caller can see.
struct Outcome {
    uint8_t code = 0;
    std::string bytes;
    // Holds the caller's starting value until the reader sets it, so a reader that leaves it alone
    // can be told from one that writes it.
    bool flag = false;
    std::string out;
    std::string err;
    std::string sunk;  // every message the sink got, with all its fields
    // Kept out of Show, because this is the one thing in which the two readers are meant to
    // differ.
    bool chunked = false;

    // Joins the fields into one string, so a single comparison covers them and a failure shows the
    // complete outcomes side by side.
    std::string Show() const {
        return "code " + std::to_string(code) + "\nbytes " + bytes + "\nflag " +
               std::to_string(flag) + "\nstdout [" + out + "]\nstderr [" + err + "]\nsink " + sunk;
    }
};

// A chunkBytes of 0 asks for the whole-document reader; other values bound the size of a piece.
// The same entry serves both, so the comparison involves no other difference in how the file is
// read.
Outcome Read(const std::string& path, size_t chunkBytes, bool initialFlag) {
    Outcome outcome;
    outcome.flag = initialFlag;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Zeroed, so that a read which fails before storing anything leaves a null pointer and length
    // 0, both harmless in the lines that follow.
    TlvBuffer run{};
    {
        // The lambda holds a reference to outcome, and the inner block ends the sink's life as
        // soon as the read is over, before outcome is completed and returned.
        ScopedXmlMessageSink sink([&outcome](const XmlMessage& m) {
            outcome.sunk += "[" + m.text + "|" + std::to_string(m.systemError) + "|" +
                            std::to_string(m.warning) + "|" + std::to_string(m.xmlLine) + "]";
        });
        outcome.code =
            LoadTlvFromXmlInChunks(path, &run, &outcome.flag, chunkBytes, &outcome.chunked);
    }
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    // Taken whatever the code is: after a failure, the items read before it must be the same for
    // both readers.
    outcome.bytes = ToHex(run.data, run.length);
    // The array belongs to the caller, also after a failed read.
    delete[] run.data;
    return outcome;
}

// Reads the file whole and in pieces of each bound; the pieces' outcomes must be the whole
// document's. Returns how many of the reads the pieces gave.
int ExpectSameAsWhole(const std::string& path, const std::string& label,
                      const std::vector<size_t>& bounds, bool initialFlag) {
    // This is the reference for the bounds below. It is read once for each starting flag, since
    // the flag can show in the outcome.
    const Outcome whole = Read(path, 0, initialFlag);
    EXPECT_FALSE(whole.chunked);
    int chunked = 0;
    for (size_t bound : bounds) {
        const Outcome pieces = Read(path, bound, initialFlag);
        // A difference doesn't stop the loop, so one run shows which bounds are affected. An
        // ASSERT wouldn't compile here, as it needs a function that returns void.
        EXPECT_EQ(whole.Show(), pieces.Show()) << label << ", bound " << bound;
        chunked += pieces.chunked ? 1 : 0;
    }
    return chunked;
}

// Has no state of its own and exists to give the test its parameter; the folder and file are made
// anew in the test body.
class XmlChunkedReader : public ::testing::TestWithParam<Case> {};

TEST_P(XmlChunkedReader, GivesWhatTheWholeDocumentGives) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("in.xml");
    WriteText(path, c.file);
    const std::vector<size_t> bounds(std::begin(kBounds), std::end(kBounds));
    // With a single starting value, a reader that wrongly set the flag to that value would go
    // unnoticed.
    for (bool initialFlag : {false, true}) {
        const int chunked = ExpectSameAsWhole(path, c.name, bounds, initialFlag);
        // The count must be all or nothing: 5 for a file meant for the pieces, one for each entry
        // of kBounds, and 0 for the others. A file read in pieces at some bounds only, say 3 of 5,
        // fails in both groups.
        EXPECT_EQ(c.reader == Reader::kPieces ? static_cast<int>(bounds.size()) : 0, chunked)
            << "reads the pieces gave";
    }
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, XmlChunkedReader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files the reader cannot read as bytes of its own take the whole-document reader's way, with
// its messages.
TEST(XmlChunkedReaderFile, FilesThatCannotBeReadGiveTheWholeReadersMessages) {
    TempDir dir;
    const std::string loop = dir.File("loop.xml");
    // A link to itself exists but can't be opened, which gives a different system error from a
    // file that isn't there.
    ASSERT_EQ(0, ::symlink("loop.xml", loop.c_str()));
    for (const std::string& path : {dir.File("absent.xml"), loop, dir.Path()}) {
        // The returned count is left unused: for these paths only equal outcomes matter.
        ExpectSameAsWhole(path, path, {1, kXmlChunkBytes}, false);
    }
}

// Damaged files: whatever the damage, both readers agree.
TEST(XmlChunkedReaderFile, DamagedFilesGiveWhatTheWholeDocumentGives) {
    const std::string handWritten =
        ReadText(std::string(TEST_SOURCE_DIR) + "/data/xml/hand_written.xml");
    // An unreadable sample comes back as empty text, and half of the rounds would then have
    // nothing to damage.
    ASSERT_FALSE(handWritten.empty());
    // The second original nests one constructed item in another, so the small bounds have to enter
    // elements and pick up again after them.
    const std::string originals[] = {
        handWritten, Document(Value("5A", "01") + Large("E1", 12, Large("E5", 4)) +
                              "<!--c--><tag id=\"DF01\" type=\"string\"><value>a</value></tag>")};
    // Mostly characters that mean something to XML or to the values: brackets, quotes, comment and
    // entity signs, digits and blanks. Random letters would seldom disturb the structure.
    const char replacements[] = "<>/\"'=-!?&;#x0aAfFtTE \\\n[]";
    // The seed is fixed, so a round's damage is the same in each run and a failure can be repeated
    // by its number.
    std::mt19937 random(11);
    TempDir dir;
    const std::string path = dir.File("damaged.xml");
    int chunked = 0;
    for (int n = 0; n < 600; ++n) {
        // A fresh copy for each round, so damage doesn't pile up from one round to the next.
        std::string text = originals[n % 2];
        DamageText(text, random, 3, replacements);
        WriteText(path, text);
        // Each round reads the file four times, once whole and once for each bound. The flag
        // follows n % 3 and the original n % 2, so both originals meet both flags: round 0 takes
        // the first with true, round 3 the second with true.
        chunked += ExpectSameAsWhole(path, "damage " + std::to_string(n), {1, 48, 300}, n % 3 == 0);
        // Stops at the first difference and prints the text, because the file itself disappears
        // with the folder when the test ends.
        if (HasFailure()) {
            ADD_FAILURE() << "damaged file:\n" << text;
            break;
        }
    }
    // Damage that leaves the file readable is read by the pieces.
    EXPECT_GT(chunked, 0);
}

// A file the writer made, larger than a piece and holding a constructed item larger than one:
// the pieces read it, with the reader's own bound, to the bytes written.
TEST(XmlChunkedReaderFile, WrittenFilesAreReadInPieces) {
    // group collects 6000 small items that end up inside one E1 item, the element that has to
    // outgrow a piece. run holds the top-level items.
    Bytes group;
    Bytes run;
    for (int i = 0; i < 6000; ++i) {
        const Bytes item = Item(0xDF8111, Text("card " + std::to_string(i)));
        group.insert(group.end(), item.begin(), item.end());
        // True for 999, 1999 and so on up to 5999, so six small description records stand in front
        // of the large group.
        if (i % 1000 == 999) {
            const Bytes record = Item(0xFF8110, Item(0xDF8112, U32(static_cast<uint32_t>(i))));
            run.insert(run.end(), record.begin(), record.end());
        }
    }
    // The group comes next and a lone 5A item last, which shows that reading goes on correctly
    // after the large element has been left.
    run = Join({run, Item(0xE1, group), Item(0x5A, {0x01})});
    FixedResolver resolver;
    // Gives the card items a string type for writing, so they are saved as text; the other tags
    // get no type here.
    resolver.Type(0xDF8111, kXmlString);
    TempDir dir;
    const std::string path = dir.File("written.xml");
    ASSERT_EQ(kXmlOk, Save(run, &resolver, path));
    // With a file of less than two pieces the test could pass without any cutting, so the size is
    // checked before the read.
    ASSERT_GT(ReadText(path).size(), 2 * kXmlChunkBytes);

    TlvBuffer read{};
    bool chunked = false;
    // The bytes are compared with the run that was saved, not with another read, so this also
    // covers the writer. The description flag is optional and left out.
    ASSERT_EQ(kXmlOk, LoadTlvFromXmlInChunks(path, &read, nullptr, kXmlChunkBytes, &chunked));
    EXPECT_TRUE(chunked);
    EXPECT_EQ(ToHex(run), ToHex(read.data, read.length));
    delete[] read.data;

    // The ordinary load must give the same bytes as the call with an explicit bound.
    const Loaded loaded = Load(path);
    EXPECT_EQ(kXmlOk, loaded.code);
    EXPECT_EQ(ToHex(run), ToHex(loaded.bytes));
}

}  // namespace
