// The editor's command line as real processes: the korvel executable copied into a temporary
// application directory, run without a display, its exit status and the files it wrote checked
// from their bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "core/xml_param_file.h"
#include "editor/tests/support/file_fixture.h"
#include "editor/tests/support/xml_checks.h"

namespace {

namespace fs = std::filesystem;
using coretest::ReadFileBytes;
using coretest::RunTool;
using coretest::TempDir;
using coretest::WriteFileBytes;

// std::search returns the end of the haystack when the needle is not found. An empty needle counts
// as found in a haystack that holds at least one byte.
bool Contains(const TBytes& haystack, const TBytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// One file expected after the run, named relative to the temporary directory. The formats "legacy"
// and "xml" also send the file through xmllint; "binary" and "none" are compared by name alone.
struct TOutput {
    const char* file;
    const char* format;  // SniffFormat's name
};

// One command line with its expected result. The defaulted members stand last so that a row can
// leave them out; a row that needs check must spell out withDescription before it.
struct TRunRow {
    const char* name;
    std::vector<const char*> args;  // file names inside the directory, or switch words
    int exitStatus;
    std::vector<TOutput> outputs;
    bool withDescription = true;
    std::function<void(const TempDir&)> check;
};

// Each row gets its own directory with a full set of inputs, so a row that overwrites a.tlv or
// p.xml cannot affect another.
class CommandLine : public ::testing::TestWithParam<TRunRow> {
  protected:
    void SetUp() override {
        // The variables are changed in the test process itself. QT_QPA_PLATFORM goes too, because
        // Qt would otherwise take its platform from whatever the caller had set, and the run would
        // not start as a plain one without a display.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        // What a run stores under the user's data home lands in the test's directory instead of
        // the real one. The final 1 replaces a value that is already set.
        setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        const fs::path app = KORVEL_APP_DIR;
        fs::copy_file(KORVEL_EXECUTABLE, dir.File("korvel"));
        // fs::permissions replaces the mode by default, so the copy ends up readable, writable and
        // executable for its owner only.
        fs::permissions(dir.File("korvel"), fs::perms::owner_all);
        if (GetParam().withDescription) {
            fs::copy_file(app / "korvel.tli", dir.File("korvel.tli"));
        }
        fs::copy_file(app / "SETTINGS.INI", dir.File("SETTINGS.INI"));
        // copy_file does not create parent directories, so PIECES has to exist before the next
        // copy.
        fs::create_directories(dir.File("PIECES"));
        fs::copy_file(app / "PIECES/ERRMSG.TLV", dir.File("PIECES/ERRMSG.TLV"));
        sample = ReadFileBytes((app / "sample.tlv").string());
        WriteFileBytes(dir.File("a.tlv"), sample);
        WriteFileBytes(dir.File("a.tlt"), sample);
        // b.tlv and c.tlv hold one item each. In the Merge row their values take the place of the
        // sample's shop name "Берёзка" and phone number "8-800-000-00-00".
        WriteFileBytes(dir.File("b.tlv"), Tlv(0xDF8102, Oem("Магазин Б")));
        WriteFileBytes(dir.File("c.tlv"), Tlv(0xDF8132, Oem("8-800-555-35-35")));
        // Only an item the description does not know: nothing of it loads.
        WriteFileBytes(dir.File("unknown.tlv"), Tlv(0xDFBF19, Oem("A")));
        const std::string other = "<?xml version=\"1.0\"?><other/>";
        WriteFileBytes(dir.File("other.xml"), TBytes(other.begin(), other.end()));
        // An XML parameter file of the sample, untyped.
        TlvBuffer run{sample.data(), static_cast<uint32_t>(sample.size()), 0};
        // The buffer points into sample, which must stay unchanged until the call returns. A
        // failed assertion here makes GoogleTest skip the test body, so no row runs with p.xml
        // missing.
        ASSERT_EQ(kXmlOk, SaveTlvAsXml(&run, nullptr, dir.File("p.xml")));
    }

    TempDir dir;
    TBytes sample;
};

TEST_P(CommandLine, Run) {
    const TRunRow& row = GetParam();
    std::vector<std::string> args = {dir.File("korvel")};
    for (const char* arg : row.args) {
        // A leading slash marks a switch word, passed on as it stands: "/xml" stays "/xml", while
        // "a.tlv" becomes a path inside the directory. File names in the rows therefore have to be
        // relative.
        args.push_back(arg[0] == '/' ? std::string(arg) : dir.File(arg));
    }
    // Read before the run, since the process may overwrite a.tlv; the rows that fail compare
    // against it.
    const TBytes before = ReadFileBytes(dir.File("a.tlv"));
    const coretest::ToolResult result = RunTool(args);
    EXPECT_EQ(row.exitStatus, result.status) << result.err;
    for (const TOutput& output : row.outputs) {
        EXPECT_EQ(output.format, SniffFormat(dir.File(output.file))) << output.file;
        if (std::string(output.format) == "legacy") {
            EXPECT_EQ("", XmllintFilesProblems({dir.File(output.file)}));
        } else if (std::string(output.format) == "xml") {
            // XML parameter files carry code page 1251 without a declaration.
            const std::string declared = dir.File("declared.xml");
            // XML without a declaration is read as UTF-8, and Cyrillic text in code page 1251 is
            // not valid UTF-8, so xmllint would reject a good file. The declaration goes into a
            // separate copy, which leaves the output itself untouched for the row's own check.
            const std::string prefix = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
            TBytes text(prefix.begin(), prefix.end());
            const TBytes body = ReadFileBytes(dir.File(output.file));
            text.insert(text.end(), body.begin(), body.end());
            WriteFileBytes(declared, text);
            EXPECT_EQ("", XmllintFilesProblems({declared}));
        }
    }
    if (row.exitStatus != 0) {
        // A failed batch run says why on standard error and leaves the source as it was.
        EXPECT_FALSE(result.err.empty());
        EXPECT_EQ(before, ReadFileBytes(dir.File("a.tlv")));
    } else {
        // A run that went well says nothing.
        EXPECT_EQ("", result.err);
    }
    // An empty std::function converts to false, so rows without a check end here.
    if (row.check) {
        row.check(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        TRunRow{
            "ToXmlParameterFile", {"a.tlv", "/xml"}, 0, {{"a.xml", "xml"}, {"a.tlv", "binary"}}},
        TRunRow{"SwitchWordsIgnoreCase", {"a.tlv", "/XML"}, 0, {{"a.xml", "xml"}}},
        TRunRow{"ToLegacyXml",
                {"a.tlv", "/x"},
                0,
                {{"a.xml", "legacy"}},
                true,
                [](const TempDir& d) { EXPECT_TRUE(IsValidUtf8File(d.File("a.xml"))); }},
        TRunRow{"XmlToBinary",
                {"p.xml", "/t"},
                0,
                {{"p.tlv", "binary"}},
                true,
                [](const TempDir& d) {
                    // The sample is in the editor's own order: the conversion gives its bytes.
                    EXPECT_EQ(ReadFileBytes(d.File("a.tlv")), ReadFileBytes(d.File("p.tlv")));
                }},
        // The legacy format whatever the XML parameter file read had selected.
        TRunRow{"XmlParameterFileToLegacy", {"p.xml", "/x"}, 0, {{"p.xml", "legacy"}}},
        TRunRow{"Merge",
                {"a.tlv", "b.tlv", "c.tlv"},
                0,
                {{"a.tlv", "binary"}},
                true,
                [](const TempDir& d) {
                    // The two replaced values must be gone, not merely joined by the new ones.
                    // "00012345" is in neither merged file, so finding it shows that the rest of
                    // a.tlv survived.
                    const TBytes merged = ReadFileBytes(d.File("a.tlv"));
                    EXPECT_TRUE(Contains(merged, Oem("Магазин Б")));
                    EXPECT_FALSE(Contains(merged, Oem("Берёзка")));
                    EXPECT_TRUE(Contains(merged, Oem("8-800-555-35-35")));
                    EXPECT_FALSE(Contains(merged, Oem("8-800-000-00-00")));
                    EXPECT_TRUE(Contains(merged, Oem("00012345")));
                }},
        TRunRow{"MergeIntoNewXml", {"new.xml", "b.tlv"}, 0, {{"new.xml", "legacy"}}},
        TRunRow{
            "MergeIntoXmlParameterFileKeepsItsFormat", {"p.xml", "b.tlv"}, 0, {{"p.xml", "xml"}}},
        TRunRow{"MergeIntoTemplate",
                {"a.tlt", "b.tlv"},
                0,
                {{"a.tlt", "binary"}},
                true,
                [](const TempDir& d) {
                    EXPECT_TRUE(Contains(ReadFileBytes(d.File("a.tlt")), Oem("Магазин Б")));
                }},
        TRunRow{"MergeIntoNewFile",
                {"new.tlv", "b.tlv"},
                0,
                {{"new.tlv", "binary"}},
                true,
                [](const TempDir& d) {
                    // The target did not exist, so the whole file is compared: it must hold the
                    // item of b.tlv and nothing else.
                    EXPECT_EQ(Tlv(0xDF8102, Oem("Магазин Б")), ReadFileBytes(d.File("new.tlv")));
                }},
        TRunRow{"MissingMergeFileSavesNothing", {"a.tlv", "b.tlv", "missing.tlv"}, 255, {}},
        TRunRow{
            "ConvertingAMissingFileFails", {"missing.tlv", "/xml"}, 255, {{"missing.xml", "none"}}},
        TRunRow{"ConvertingAMissingFileToLegacyFails",
                {"missing.tlv", "/x"},
                255,
                {{"missing.xml", "none"}}},
        TRunRow{"ForeignXmlFails", {"other.xml", "/t"}, 255, {{"other.tlv", "none"}}},
        // Nothing loaded: the question about saving empty data is declined, the file is kept.
        TRunRow{"NothingLoadedIsNotWrittenOverTheSource",
                {"unknown.tlv", "/t"},
                255,
                {},
                true,
                [](const TempDir& d) {
                    // The switch /t would write to the very name that was read, so the bytes are
                    // compared with the ones SetUp wrote.
                    EXPECT_EQ(Tlv(0xDFBF19, Oem("A")), ReadFileBytes(d.File("unknown.tlv")));
                }},
        TRunRow{
            "NothingLoadedIsNotConverted", {"unknown.tlv", "/xml"}, 255, {{"unknown.xml", "none"}}},
        TRunRow{"WithoutDescriptionNothingIsConverted",
                {"a.tlv", "/xml"},
                255,
                {{"a.xml", "none"}},
                false,
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
