// Opening an XML file tells the two formats apart before the XML parameter reader is asked: a
// legacy file opens without a word on standard output or standard error, an XML parameter file
// (whatever comes before its root) still goes to the reader, and XML of neither format is still
// refused by name.
#include <gtest/gtest.h>

#include "core/tlv_codec.h"
#include "core/xml_param_file.h"
#include "editor/tests/support/file_fixture.h"

namespace {

struct TOpenRow {
    const char* name;
    std::string text;      // the file; "@legacy" for the hand-written legacy sample
    std::string expected;  // "kind N" or the error text
    int filterIndex = -1;  // the save dialog's filter index afterwards (-1: not looked at)
};

void PrintTo(const TOpenRow& row, std::ostream* out) {
    *out << row.name;
}

const std::string kRoot = kXmlRootName;

const TOpenRow kRows[] = {
    {.name = "LegacySample", .text = "@legacy", .expected = "kind 2", .filterIndex = 3},
    {.name = "LegacyAfterCommentAndBom",
     .text = "\xEF\xBB\xBF<!-- exported -->\n<items><ITEM><TAG>DF01</TAG><TYPE>CHAR</TYPE>"
             "<FORMAT>ASCII</FORMAT><VALUE_COUNT>1</VALUE_COUNT><VALUE_LENGTH>2</VALUE_LENGTH>"
             "<VALUES><VALUE>AB</VALUE></VALUES></ITEM></items>",
     .expected = "kind 2",
     .filterIndex = 3},
    {.name = "ParameterXmlAfterComment",
     .text = "<?xml version=\"1.0\"?><!-- a > inside --><!DOCTYPE x><" + kRoot +
             " version=\"0.5\"><tag id=\"DF8102\"><value>0500</value></tag></" + kRoot + ">",
     .expected = "kind 2",
     .filterIndex = 4},
    {.name = "NeitherFormat",
     .text = "<html><body/></html>",
     .expected = "не является файлом параметров XML"},
};

class LegacyXmlOpen : public TFileFixture, public ::testing::WithParamInterface<TOpenRow> {};

TEST_P(LegacyXmlOpen, TellsTheFormatsApart) {
    const TOpenRow& row = GetParam();
    const std::string path =
        row.text == "@legacy"
            ? WriteFile("open.xml",
                        ReadFile(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.xml"))
            : WriteFile("open.xml", TBytes(row.text.begin(), row.text.end()));
    MemoryStream stream;
    std::string result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        result = "kind " + std::to_string(static_cast<int>(form.ReadDocumentFile(path, stream)));
    } catch (const std::exception& e) {
        result = e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(result.find(row.expected), std::string::npos) << result;
    if (row.filterIndex >= 0) {
        EXPECT_EQ(row.filterIndex, form.sdFile.filterIndex);
    }
    if (row.expected.rfind("kind", 0) == 0) {
        EXPECT_EQ("", out);
        EXPECT_EQ("", err);
        EXPECT_GT(stream.Size(), 0u);
    }
    if (row.text == "@legacy") {
        EXPECT_EQ(ToHex(ReadFile(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.tlv")),
                  ToHex(TBytes(stream.Bytes().begin(), stream.Bytes().end())));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LegacyXmlOpen, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
