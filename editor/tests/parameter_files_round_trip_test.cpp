// Between formats: a parameter set saved as an XML parameter file or as legacy XML, opened again
// and saved as binary TLV, gives back the same bytes; the written XML is well-formed UTF-8.
#include <gtest/gtest.h>

#include "editor/form/korvel_form.h"
#include "editor/form/parameter_files.h"
#include "editor/tests/support/file_fixture.h"
#include "editor/tests/support/xml_checks.h"

namespace {

class FormatRoundTrip : public TFileFixture {
  protected:
    // Opens the binary set, saves it in the format of the type, opens that file and saves it as
    // binary again; answers the bytes of the last file.
    TBytes ThroughFormat(const std::string& xmlName, int type, int indexAfterRead) {
        const std::string original = WriteFile("original.tlv", FilesParameterSet());
        form.OpenDocumentFile(original, TMergeMode::Replace);
        const std::string xml = TempPath(xmlName);
        form.SaveDocumentFile(xml, type);
        form.vstTagTree.Clear();
        form.OpenDocumentFile(xml, TMergeMode::Replace);
        EXPECT_EQ(form.sdFile.filterIndex, indexAfterRead);
        EXPECT_FALSE(form.DocumentModified);
        const std::string back = TempPath("back.tlv");
        form.SaveDocumentFile(back, 1);
        EXPECT_EQ(SniffFormat(back), "binary");
        return ReadFile(back);
    }
};

TEST_F(FormatRoundTrip, BinarySavedAgainIsTheSameBytes) {
    LoadParameters(FilesParameterSet());
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(FilesParameterSet()));
}

TEST_F(FormatRoundTrip, ThroughTheXmlParameterFile) {
    EXPECT_EQ(ToHex(ThroughFormat("set.xml", kParameterXmlFilterIndex, kParameterXmlFilterIndex)),
              ToHex(FilesParameterSet()));
    EXPECT_EQ(SniffFormat(TempPath("set.xml")), "xml");
}

TEST_F(FormatRoundTrip, ThroughLegacyXml) {
    EXPECT_EQ(ToHex(ThroughFormat("set.xml", 1, kLegacyXmlFilterIndex)),
              ToHex(FilesParameterSet()));
    const std::string xml = TempPath("set.xml");
    EXPECT_EQ(SniffFormat(xml), "legacy");
    EXPECT_EQ(XmllintFilesProblems({xml}), "");
    EXPECT_TRUE(IsValidUtf8File(xml));
}

// A legacy file opened and saved with Save goes on in legacy XML.
TEST_F(FormatRoundTrip, SaveKeepsTheLegacyFormatThatWasRead) {
    const std::string original = WriteFile("original.tlv", FilesParameterSet());
    form.OpenDocumentFile(original, TMergeMode::Replace);
    const std::string xml = TempPath("set.xml");
    form.SaveDocumentFile(xml, kLegacyXmlFilterIndex);
    form.sdFile.filterIndex = kParameterXmlFilterIndex;  // as after reading an XML parameter file
    form.odFile.fileName = xml;
    form.OpenDocumentFile(xml, TMergeMode::Replace);
    form.FileSaveActionExecute();
    EXPECT_EQ(SniffFormat(xml), "legacy");
}

// A group whose items take more than 64 KiB (the legacy format writes a group as one constructed
// item) reads back whole.
TEST_F(FormatRoundTrip, LargeGroupThroughLegacyXml) {
    TBytes set;
    for (int i = 0; i < 256; ++i) {
        const TBytes card = Tlv(
            0xFF8110, Cat({Tlv(0xDF8111, U8(static_cast<uint8_t>(i))),
                           Tlv(0xDF8113, Oem(std::to_string(i) + " " + std::string(250, 'x')))}));
        set.insert(set.end(), card.begin(), card.end());
    }
    LoadParameters(set);
    const TBytes expected = SaveParameters();
    ASSERT_GT(expected.size(), 0x10000u);
    const std::string xml = TempPath("large.xml");
    form.SaveDocumentFile(xml, kLegacyXmlFilterIndex);
    form.OpenDocumentFile(xml, TMergeMode::Replace);
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(expected));
}

}  // namespace
