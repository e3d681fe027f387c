// Writing XML parameter files: the comment with the tag's name, and failures that must leave
// the previous file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/tests/file_size_limit.h"
#include "core/tests/xml_test_helpers.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_values.h"

using namespace xmltest;

namespace {

// A tag name as the resolver gives it and the comment text it must turn into.
struct CommentCase {
    const char* name;
    std::string tagName;
    std::string comment;
};

// XML allows neither two dashes in a row inside a comment nor a dash right before its end, so a
// space follows each dash that would cause this: "a--b" becomes "a- -b" and "total-" gains a final
// space. Control bytes become question marks, except tab and line feed. In that row the literal is
// split after \x1F because the b that follows would be read as another hex digit, and the length
// of 7 is given explicitly.
const CommentCase kCommentCases[] = {
    {"Plain", "Amount", "Amount"},
    {"Cyrillic", "\xD1\xF3\xEC\xEC\xE0", "\xD1\xF3\xEC\xEC\xE0"},
    {"DoubleDash", "a--b", "a- -b"},
    {"LongDash", "a----b", "a- - - -b"},
    {"TrailingDash", "total-", "total- "},
    {"ClosesComment", "x-->&<tag id=\"5A\"/>", "x- ->&<tag id=\"5A\"/>"},
    {"LeadingDash", "-x", "-x"},
    {"ControlBytes",
     std::string("a\x01\x1F"
                 "b\tc\n",
                 7),
     "a??b\tc\n"},
    {"Empty", "", ""},
};

class XmlComment : public ::testing::TestWithParam<CommentCase> {};

// Checks the conversion by itself first, then the same name on its way through a saved file.
TEST_P(XmlComment, NameCannotBreakTheComment) {
    const CommentCase& c = GetParam();
    EXPECT_EQ(c.comment, XmlCommentText(c.tagName));

    TempDir dir;
    std::string path = dir.File("named.xml");
    FixedResolver resolver;
    resolver.Info(0x5A, c.tagName);
    Bytes run = Item(0x5A, HexBytes("01"));
    ASSERT_EQ(kXmlOk, Save(run, &resolver, path));
    // The comment must stand in the file exactly, without spaces added around it. An empty name
    // still gives one, written as <!---->.
    EXPECT_NE(std::string::npos, ReadText(path).find("<!--" + c.comment + "-->"));
    EXPECT_TRUE(XmllintAccepts(path)) << ReadText(path);
    Loaded loaded = Load(path);
    EXPECT_EQ(kXmlOk, loaded.code);
    // In the ClosesComment case the name itself contains a tag element. Had it ended the comment
    // early, an extra item would turn up here.
    EXPECT_EQ(ToHex(run), ToHex(loaded.bytes));
}

INSTANTIATE_TEST_SUITE_P(Names, XmlComment, ::testing::ValuesIn(kCommentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlWriter, WithoutResolverEveryValueIsUntyped) {
    TempDir dir;
    std::string path = dir.File("plain.xml");
    ASSERT_EQ(kXmlOk, Save(Item(0x9F02, HexBytes("3412")), nullptr, path));
    // Pins the exact layout: four spaces for each level, no type attribute, no name comment
    // without a resolver, and a line feed at the end.
    EXPECT_EQ(std::string("<") + kXmlRootName +
                  " version=\"0.5\">\n    <tag id=\"9F02\">\n        <value>3412</value>\n"
                  "    </tag>\n</" +
                  kXmlRootName + ">\n",
              ReadText(path));
    EXPECT_TRUE(XmllintAccepts(path));
}

TEST(XmlWriter, EmptyRunGivesRootOnly) {
    TempDir dir;
    std::string path = dir.File("empty.xml");
    ASSERT_EQ(kXmlOk, Save(Bytes{}, nullptr, path));
    // With no items the root is a single self-closing element, which must still load.
    EXPECT_EQ(std::string("<") + kXmlRootName + " version=\"0.5\"/>\n", ReadText(path));
    EXPECT_TRUE(XmllintAccepts(path));
    EXPECT_EQ(kXmlOk, Load(path).code);
}

// Starts each test with a folder that holds exactly one file, so that both a changed file and a
// leftover neighbour can be noticed.
class XmlSaveFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("params.xml");
        WriteText(path_, "previous content");
        ::chmod(path_.c_str(), 0640);
    }
    // The old file is untouched and no temporary file is left beside it.
    void ExpectOldFileIntact() {
        EXPECT_EQ("previous content", ReadText(path_));
        EXPECT_EQ(1u, EntryCount(dir_.Path()));
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(XmlSaveFailure, MissingFolder) {
    // The folder named absent is not created, so there is nowhere to write the file.
    std::string path = dir_.File("absent/params.xml");
    testing::internal::CaptureStderr();
    EXPECT_EQ(kXmlSaveFailed, Save(Item(0x5A, HexBytes("01")), nullptr, path));
    EXPECT_EQ("Cannot save xml file '" + path + "'", testing::internal::GetCapturedStderr());
}

TEST_F(XmlSaveFailure, PathIsAFolder) {
    testing::internal::CaptureStderr();
    // The target is the folder that holds the old file, so that file must survive the attempt too.
    EXPECT_EQ(kXmlSaveFailed, Save(Item(0x5A, HexBytes("01")), nullptr, dir_.Path()));
    EXPECT_EQ("Cannot save xml file '" + dir_.Path() + "'", testing::internal::GetCapturedStderr());
    ExpectOldFileIntact();
}

// A write the file system refuses (here: beyond the file-size limit, as on a full disk) fails
// the save instead of leaving a cut file behind.
TEST_F(XmlSaveFailure, RefusedWriteKeepsTheOldFile) {
    // Untyped values are written as two hex digits a byte, so 65536 bytes need 131072 characters,
    // far beyond the limit of 4096.
    Bytes big(64 * 1024, 0x5A);
    Bytes run = Item(0xDF01, big);
    // The results are carried out of the lambda, and the comparisons stay outside the limited
    // stretch.
    uint8_t code = 0;
    std::string err;
    WithFileSizeLimit(4096, [&] {
        testing::internal::CaptureStderr();
        code = Save(run, nullptr, path_);
        err = testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(kXmlSaveFailed, code);
    EXPECT_EQ("Cannot save xml file '" + path_ + "'", err);
    ExpectOldFileIntact();
}

// Bytes that are no items would be lost; the save is refused.
TEST_F(XmlSaveFailure, RunWithBytesThatAreNoItems) {
    // Three ways to break a run: a last item that announces 5 bytes and has 1, a lone FF inside E1
    // that starts a tag but does not finish it, and a single item that announces 3 bytes and has
    // 1. The second shows that nested content is checked as well.
    for (const Bytes& run : {Join({Item(0x5A, HexBytes("01")), HexBytes("9F0205AA")}),
                             Join({Item(0xE1, Join({Item(0x5A, HexBytes("01")), HexBytes("FF")}))}),
                             HexBytes("5A0301")}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(kXmlSaveFailed, Save(run, nullptr, path_)) << ToHex(run);
        EXPECT_EQ("Cannot save xml file '" + path_ + "'", testing::internal::GetCapturedStderr());
        ExpectOldFileIntact();
    }
}

TEST_F(XmlSaveFailure, SuccessReplacesTheFileAndKeepsItsPermissions) {
    ASSERT_EQ(kXmlOk, Save(Item(0x5A, HexBytes("01")), nullptr, path_));
    // The text written by SetUp was not XML, so a successful load shows that the content was
    // replaced.
    EXPECT_EQ(kXmlOk, Load(path_).code);
    struct stat info {};
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    // The mask drops the file type bits from st_mode. A file newly created under the common umask
    // 022 would have 0644, so 0640 shows that the mode was carried over.
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}

}  // namespace
