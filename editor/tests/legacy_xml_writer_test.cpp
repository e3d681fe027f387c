// Writing the data tree as legacy XML: the reviewed golden file of the fixture set, deleted items
// left out, every item of a group with a primitive tag kept, the whole tree in selection mode
// (where the other formats hold only the ticked items).
#include "editor/files/legacy_xml_writer.h"

#include <gtest/gtest.h>

#include "core/tlv_defs.h"
#include "editor/form/korvel_form.h"
#include "editor/form/parameter_files.h"
#include "editor/tests/support/file_fixture.h"
#include "editor/tests/support/xml_checks.h"

namespace {

class LegacyXmlWriter : public TFileFixture {};

TEST_F(LegacyXmlWriter, FixtureSetGivesTheReviewedGolden) {
    LoadParameters(FilesParameterSet());
    const std::string path = TempPath("written.xml");
    form.SaveDocumentFile(path, 1);
    const std::string golden = std::string(TEST_SOURCE_DIR) + "/data/legacy_written.xml";
    const TBytes written = ReadFile(path);
    const TBytes expected = ReadFile(golden);
    ASSERT_FALSE(expected.empty()) << golden;
    EXPECT_EQ(std::string(written.begin(), written.end()),
              std::string(expected.begin(), expected.end()));
    EXPECT_EQ(XmllintFilesProblems({path}), "");
    EXPECT_TRUE(IsValidUtf8File(path));
}

TEST_F(LegacyXmlWriter, DeletedItemsAreLeftOut) {
    LoadParameters(Cat({Tlv(0xDF8102, U16(5)), Tlv(0xDF8103, {}), Tlv(0xDF8121, U32(1))}));
    const std::string path = TempPath("deleted.xml");
    form.SaveDocumentFile(path, 3);
    const TBytes bytes = ReadFile(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("<TAG>DF8102</TAG>"), std::string::npos);
    EXPECT_EQ(text.find("<TAG>DF8103</TAG>"), std::string::npos);
    EXPECT_NE(text.find("<TAG>DF8121</TAG>"), std::string::npos);
}

TEST_F(LegacyXmlWriter, WholeTreeEvenInSelectionMode) {
    LoadParameters(FilesParameterSet());
    form.SelectionMode = true;
    form.SetupSelectionChecks(form.vstTagTree.GetFirst(), 1);
    form.vstTagTree.SetCheckState(form.vstTagTree.GetFirst()->FirstChild(), TCheckState::Checked);
    const std::string binary = TempPath("ticked.tlv");
    form.SaveDocumentFile(binary, 1);
    EXPECT_EQ(ToHex(ReadFile(binary)), ToHex(Tlv(0xDF8101, Oem("Касса Ё1"))));
    const std::string xml = TempPath("ticked.xml");
    form.SaveDocumentFile(xml, 4);
    MemoryStream ticked;
    form.ReadDocumentFile(xml, ticked);
    EXPECT_EQ(ToHex(ticked.Bytes()), ToHex(Tlv(0xDF8101, Oem("Касса Ё1"))));
    const std::string legacy = TempPath("whole.xml");
    form.SaveDocumentFile(legacy, 1);
    form.SelectionMode = false;
    form.OpenDocumentFile(legacy, TMergeMode::Replace);
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(FilesParameterSet()));
}

// An item the description places at the top level, outside every group, is kept like the items
// of the groups.
TEST_F(LegacyXmlWriter, TopLevelItemOutsideGroupsIsKept) {
    LoadParameterDescription(
        DescriptionFile({Def(0xFF8101, "Терминал"), Def(0xDF8102, "Таймаут", kTypeWord, kFormatNum),
                         Def(0xDF8130, "Версия", kTypeWord, kFormatNum)},
                        {}, {{0xDF8130, 0, {}}, {0xFF8101, 0, {{0xDF8102, 0, {}}}}}));
    const TBytes set = Cat({Tlv(0xDF8130, U16(12)), Tlv(0xDF8102, U16(5))});
    LoadParameters(set);
    ASSERT_EQ(ToHex(SaveParameters()), ToHex(set));
    const std::string path = TempPath("top.xml");
    form.SaveDocumentFile(path, kLegacyXmlFilterIndex);
    form.OpenDocumentFile(path, TMergeMode::Replace);
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(set));
}

}  // namespace
