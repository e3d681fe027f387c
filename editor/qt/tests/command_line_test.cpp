// The editor's command line as real processes: the korvel executable copied into a temporary
// application directory, run without a display and again with DISPLAY pointing at a virtual X
// server (a batch run must behave the same: no window, no box that waits), always under
// `timeout`; its exit status, its standard error and the files it wrote or kept are checked from
// their bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "core/tests/support/odd_files.h"
#include "core/xml_param_file.h"
#include "editor/qt/tests/support/xvfb_server.h"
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

struct TRunRow {
    const char* name;
    std::vector<const char*> args;  // file names inside the directory, or switch words
    int exitStatus;
    std::vector<TOutput> outputs;
    bool withDescription = true;
    std::function<void(const TempDir&)> check;
    // Standard error holds this (a run that went well and has none says nothing at all).
    const char* stderrHas = nullptr;
    // Files the row needs beyond the common ones, made before the run.
    std::function<void(const TempDir&)> prepare;
};

const char kDamaged[] = "' поврежден: со смещения ";
const char kNothingWritten[] = "Ничего не записано.";

TBytes TestData(const std::string& name) {
    return ReadFileBytes(std::string(PROJECT_SOURCE_DIR) + "/editor/tests/data/" + name);
}

TBytes Text(const std::string& text) {
    return TBytes(text.begin(), text.end());
}

// The regular files of the directory with their bytes (the executable and its description
// aside).
std::map<std::string, TBytes> Snapshot(const TempDir& dir) {
    std::map<std::string, TBytes> files;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_symlink() && entry.is_regular_file() && name != "korvel" && name != "korvel.tli" &&
            access(entry.path().c_str(), R_OK) == 0) {
            files[name] = ReadFileBytes(entry.path().string());
        }
    }
    return files;
}

class CommandLine : public ::testing::TestWithParam<TRunRow> {
  protected:
    // The display the run sees; empty for none.
    virtual std::string DisplayName() { return ""; }

    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        const fs::path app = KORVEL_APP_DIR;
        fs::copy_file(KORVEL_EXECUTABLE, dir.File("korvel"));
        fs::permissions(dir.File("korvel"), fs::perms::owner_all);
        if (GetParam().withDescription) {
            fs::copy_file(app / "korvel.tli", dir.File("korvel.tli"));
        }
        fs::copy_file(app / "SETTINGS.INI", dir.File("SETTINGS.INI"));
        fs::create_directories(dir.File("PIECES"));
        fs::copy_file(app / "PIECES/ERRMSG.TLV", dir.File("PIECES/ERRMSG.TLV"));
        sample = ReadFileBytes((app / "sample.tlv").string());
        WriteFileBytes(dir.File("a.tlv"), sample);
        WriteFileBytes(dir.File("a.tlt"), sample);
        WriteFileBytes(dir.File("b.tlv"), Tlv(0xDF8102, Oem("Магазин Б")));
        WriteFileBytes(dir.File("c.tlv"), Tlv(0xDF8132, Oem("8-800-555-35-35")));
        // Only an item the description does not know: nothing of it loads.
        WriteFileBytes(dir.File("unknown.tlv"), Tlv(0xDFBF19, Oem("A")));
        const std::string other = "<?xml version=\"1.0\"?><other/>";
        WriteFileBytes(dir.File("other.xml"), TBytes(other.begin(), other.end()));
        // An XML parameter file of the sample, untyped.
        TlvBuffer run{sample.data(), static_cast<uint32_t>(sample.size()), 0};
        ASSERT_EQ(kXmlOk, SaveTlvAsXml(&run, nullptr, dir.File("p.xml")));
        if (GetParam().prepare) {
            GetParam().prepare(dir);
        }
        const std::string display = DisplayName();
        if (!display.empty()) {
            setenv("DISPLAY", display.c_str(), 1);
        }
    }

    void TearDown() override { unsetenv("DISPLAY"); }

    void Run();

    TempDir dir;
    TBytes sample;
};

void CommandLine::Run() {
    const TRunRow& row = GetParam();
    // A run that waited on a box would hang: timeout ends it, and its status (124) fails the row.
    std::vector<std::string> args = {"timeout", "-k", "5", "60", dir.File("korvel")};
    for (const char* arg : row.args) {
        args.push_back(arg[0] == '/' ? std::string(arg) : dir.File(arg));
    }
    const std::map<std::string, TBytes> before = Snapshot(dir);
    const coretest::ToolResult result = RunTool(args);
    EXPECT_EQ(row.exitStatus, result.status) << result.err;
    if (row.stderrHas != nullptr) {
        EXPECT_NE(std::string::npos, result.err.find(row.stderrHas)) << result.err;
    }
    for (const TOutput& output : row.outputs) {
        EXPECT_EQ(output.format, SniffFormat(dir.File(output.file))) << output.file;
        if (std::string(output.format) == "legacy") {
            EXPECT_EQ("", XmllintFilesProblems({dir.File(output.file)}));
        } else if (std::string(output.format) == "xml") {
            // XML parameter files carry code page 1251 without a declaration.
            const std::string declared = dir.File("declared.xml");
            const std::string prefix = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
            TBytes text(prefix.begin(), prefix.end());
            const TBytes body = ReadFileBytes(dir.File(output.file));
            text.insert(text.end(), body.begin(), body.end());
            WriteFileBytes(declared, text);
            EXPECT_EQ("", XmllintFilesProblems({declared}));
        }
    }
    if (row.exitStatus != 0) {
        // A failed batch run says why on standard error and writes nothing: every file is as
        // it was, and none is new.
        EXPECT_FALSE(result.err.empty());
        std::map<std::string, TBytes> after = Snapshot(dir);
        // The settings are written back at the end of every run, unchanged.
        EXPECT_EQ(before.at("SETTINGS.INI"), after.at("SETTINGS.INI"));
        for (const auto& [name, bytes] : before) {
            EXPECT_EQ(bytes, after[name]) << name;
        }
        for (const auto& [name, bytes] : after) {
            EXPECT_TRUE(before.count(name)) << name << " was written";
        }
    } else if (row.stderrHas == nullptr) {
        // A run that went well says nothing.
        EXPECT_EQ("", result.err);
    }
    if (row.check) {
        row.check(dir);
    }
}

TEST_P(CommandLine, Run) {
    Run();
}

// The same runs where a display is set.
class CommandLineWithDisplay : public CommandLine {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<TXvfbServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    std::string DisplayName() override { return server ? server->Display() : ""; }

    static std::unique_ptr<TXvfbServer> server;
};

std::unique_ptr<TXvfbServer> CommandLineWithDisplay::server;

TEST_P(CommandLineWithDisplay, Run) {
    ASSERT_FALSE(server->Display().empty()) << server->Error();
    Run();
}

// Files for the rows on damaged and odd input.
void Put(const TempDir& d, const char* name, const TBytes& bytes) {
    WriteFileBytes(d.File(name), bytes);
}

std::string LegacyItem(const char* tag, const char* value) {
    return std::string("<ITEM><TAG>") + tag +
           "</TAG><TYPE>WORD</TYPE><FORMAT>NUM</FORMAT><VALUE_COUNT>1</VALUE_COUNT>"
           "<VALUE_LENGTH>1</VALUE_LENGTH><VALUES><VALUE>" +
           value + "</VALUE></VALUES></ITEM>";
}

std::string XmlParameters(const std::string& tags, const char* version = "0.5") {
    return std::string("<") + kXmlRootName + " version=\"" + version + "\">" + tags + "</" +
           kXmlRootName + ">";
}

// A file the editor may not read: no permission, or (for root, who reads any file) one whose
// read fails.
void PutUnreadable(const TempDir& d, const char* name) {
    if (geteuid() != 0) {
        WriteFileBytes(d.File(name), Tlv(0xDF8102, Oem("A")));
        chmod(d.File(name).c_str(), 0);
    } else {
        fs::create_symlink("/proc/self/mem", d.File(name));
    }
}

// Makes a FIFO that nothing writes to in the file's place.
std::function<void(const TempDir&)> Fifo(const char* name) {
    return [name](const TempDir& d) {
        coretest::MakeOddFile(d.File(name), coretest::TOddFile::Fifo);
    };
}

std::vector<TRunRow> DamageRows() {
    return {
        // A length byte set to FF: what reads is loaded, nothing is written.
        TRunRow{"DamagedLengthIsNotWrittenOverItself", {"damaged.tlv", "/t"}, 255, {}, true, {},
                kDamaged, [](const TempDir& d) { Put(d, "damaged.tlv", TestData("damaged_length.tlv")); }},
        TRunRow{"DamagedLengthIsNotConverted", {"damaged.tlv", "/xml"}, 255,
                {{"damaged.xml", "none"}}, true, {}, kNothingWritten,
                [](const TempDir& d) { Put(d, "damaged.tlv", TestData("damaged_length.tlv")); }},
        TRunRow{"TruncatedIsNotConverted", {"truncated.tlv", "/xml"}, 255,
                {{"truncated.xml", "none"}}, true, {}, kDamaged,
                [](const TempDir& d) { Put(d, "truncated.tlv", TestData("truncated.tlv")); }},
        TRunRow{"DamagedFileIsNotMerged", {"a.tlv", "damaged.tlv"}, 255, {}, true, {}, kDamaged,
                [](const TempDir& d) { Put(d, "damaged.tlv", TestData("damaged_length.tlv")); }},
        TRunRow{"RandomBytesAreNoParameterFile", {"random.tlv", "/xml"}, 255,
                {{"random.xml", "none"}}, true, {}, "' не является файлом параметров",
                [](const TempDir& d) { Put(d, "random.tlv", TestData("random.tlv")); }},
        TRunRow{"LargeRandomFileIsNoParameterFile", {"large.tlv", "/t"}, 255, {}, true, {},
                "' не является файлом параметров",
                [](const TempDir& d) {
                    std::mt19937_64 random(21);
                    TBytes bytes(50u << 20);
                    for (size_t i = 0; i < bytes.size(); i += 8) {
                        const uint64_t word = random();
                        std::memcpy(bytes.data() + i, &word, 8);
                    }
                    Put(d, "large.tlv", bytes);
                }},
        TRunRow{"OneByteIsNoParameterFile", {"one.tlv", "/x"}, 255, {}, true, {},
                "' не является файлом параметров",
                [](const TempDir& d) {
                    Put(d, "one.tlv", {0xDF});
                    Put(d, "one.xml", Text("<keep/>"));
                }},
        // Empty results ask the same question in every format; unattended it is declined.
        TRunRow{"EmptyFileToLegacyAsks", {"empty.tlv", "/x"}, 255, {}, true, {},
                "Будут сохранены пустые данные.\nПродолжать?",
                [](const TempDir& d) {
                    Put(d, "empty.tlv", {});
                    Put(d, "empty.xml", Text("<keep/>"));
                }},
        TRunRow{"EmptyFileToLegacySaysNothingWasWritten", {"empty.tlv", "/x"}, 255, {}, true, {},
                "не записан: нет данных для записи",
                [](const TempDir& d) { Put(d, "empty.tlv", {}); }},
        TRunRow{"EmptyFileToXmlAsks", {"empty.tlv", "/xml"}, 255, {{"empty.xml", "none"}}, true,
                {}, "Будут сохранены пустые данные.\nПродолжать?",
                [](const TempDir& d) { Put(d, "empty.tlv", {}); }},
        TRunRow{"EmptyFileToBinaryAsks", {"empty.tlv", "/t"}, 255, {}, true, {},
                "Будут сохранены пустые данные.\nПродолжать?",
                [](const TempDir& d) { Put(d, "empty.tlv", {}); }},
        // An item the description does not know is left out, never silently over its source.
        TRunRow{"UndescribedItemIsNotWrittenOverItsSource", {"undescribed.tlv", "/t"}, 255, {},
                true, {}, "(первый - тэг DF8150)",
                [](const TempDir& d) { Put(d, "undescribed.tlv", TestData("undescribed.tlv")); }},
        TRunRow{"UndescribedItemConvertedToAnotherFileWarns",
                {"undescribed.tlv", "/xml"},
                0,
                {{"undescribed.xml", "xml"}},
                true,
                [](const TempDir& d) {
                    EXPECT_EQ(TestData("undescribed.tlv"), ReadFileBytes(d.File("undescribed.tlv")));
                },
                "не прочитано элементов, которых нет в описании: 1 (первый - тэг DF8150)",
                [](const TempDir& d) { Put(d, "undescribed.tlv", TestData("undescribed.tlv")); }},
        TRunRow{"UndescribedItemIsNotMergedOverItsSource", {"undescribed.tlv", "b.tlv"}, 255, {},
                true, {}, "DF8150",
                [](const TempDir& d) { Put(d, "undescribed.tlv", TestData("undescribed.tlv")); }},
        TRunRow{"UndescribedItemMergedIntoAnotherFileWarns", {"a.tlv", "undescribed.tlv"}, 0,
                {{"a.tlv", "binary"}}, true, {}, "DF8150",
                [](const TempDir& d) { Put(d, "undescribed.tlv", TestData("undescribed.tlv")); }},
        // Errors of the readers name their cause.
        TRunRow{"LegacyNumberThatIsNoNumber", {"abc.xml", "/t"}, 255, {{"abc.tlv", "none"}},
                true, {}, "Неверное число 'abc' у элемента df8102",
                [](const TempDir& d) {
                    Put(d, "abc.xml",
                        Text("<description><ITEMS>" + LegacyItem("DF8102", "abc") +
                             "</ITEMS></description>"));
                }},
        TRunRow{"NewerXmlVersion", {"future.xml", "/t"}, 255, {{"future.tlv", "none"}}, true, {},
                "Версия xml файла не поддерживается. Нужен новый Korvel.",
                [](const TempDir& d) { Put(d, "future.xml", Text(XmlParameters("", "0.6"))); }},
        TRunRow{"BrokenXmlGivesItsReason", {"broken.xml", "/t"}, 255, {{"broken.tlv", "none"}},
                true, {}, "Файл xml поврежден\nошибка разметки XML в строке 1",
                [](const TempDir& d) { Put(d, "broken.xml", Text("<a><b></a>")); }},
        TRunRow{"XmlValueGivesItsReason", {"hex.xml", "/t"}, 255, {{"hex.tlv", "none"}}, true, {},
                "Файл xml поврежден\ninvalid hex data 'ZZ'",
                [](const TempDir& d) {
                    Put(d, "hex.xml", Text(XmlParameters("<tag id=\"DF8102\"><value>ZZ</value></tag>")));
                }},
        TRunRow{"FolderIsNoFile", {"dir.tlv", "/xml"}, 255, {{"dir.xml", "none"}}, true, {},
                "' не найден или не является файлом параметров",
                [](const TempDir& d) { fs::create_directory(d.File("dir.tlv")); }},
        TRunRow{"UnreadableFileIsAnError", {"locked.tlv", "/xml"}, 255, {{"locked.xml", "none"}},
                true, {}, "Ошибка чтения файла '",
                [](const TempDir& d) { PutUnreadable(d, "locked.tlv"); }},
        TRunRow{"UnreadableMergeFileIsAnError", {"a.tlv", "locked.tlv"}, 255, {}, true, {},
                "Ошибка чтения файла '",
                [](const TempDir& d) { PutUnreadable(d, "locked.tlv"); }},
        TRunRow{"MergeOfAFolderIsAnError", {"a.tlv", "dir.tlv"}, 255, {}, true, {},
                "dir.tlv': это папка, а не файл",
                [](const TempDir& d) { fs::create_directory(d.File("dir.tlv")); }},
        // A FIFO that nothing writes to, in any file's place, holds nothing up: it is refused at
        // once with its name, and the run ends as it would without the file.
        TRunRow{"FifoIsNotConverted", {"pipe.tlv", "/xml"}, 255, {{"pipe.xml", "none"}}, true, {},
                "pipe.tlv': это не обычный файл", Fifo("pipe.tlv")},
        TRunRow{"FifoIsNotMerged", {"a.tlv", "pipe.xml"}, 255, {}, true, {},
                "pipe.xml': это не обычный файл", Fifo("pipe.xml")},
        TRunRow{"FifoSettingsAreLeftAsTheyAre",
                {"a.tlv", "/xml"},
                0,
                {{"a.xml", "xml"}},
                true,
                [](const TempDir& d) {
                    struct stat status {};
                    ASSERT_EQ(0, ::lstat(d.File("SETTINGS.INI").c_str(), &status));
                    EXPECT_TRUE(S_ISFIFO(status.st_mode));
                },
                "SETTINGS.INI\nэто не обычный файл",
                Fifo("SETTINGS.INI")},
        TRunRow{"FifoResourceIsLeftOut", {"a.tlv", "/xml"}, 0, {{"a.xml", "xml"}}, true, {},
                "ERRMSG.TLV\nэто не обычный файл", Fifo("PIECES/ERRMSG.TLV")},
        TRunRow{"FifoDescriptionConvertsNothing", {"a.tlv", "/xml"}, 255, {{"a.xml", "none"}},
                true, {}, "korvel.tli\nэто не обычный файл", Fifo("korvel.tli")},
    };
}

std::vector<TRunRow> AllRows();

std::vector<TRunRow> AllRows() {
    std::vector<TRunRow> rows = {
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
                    EXPECT_EQ(Tlv(0xDF8102, Oem("Магазин Б")), ReadFileBytes(d.File("new.tlv")));
                }},
        TRunRow{"MissingMergeFileSavesNothing",
                {"a.tlv", "b.tlv", "missing.tlv"},
                255,
                {},
                true,
                {},
                "missing.tlv': нет такого файла или папки"},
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
                    EXPECT_EQ(Tlv(0xDFBF19, Oem("A")), ReadFileBytes(d.File("unknown.tlv")));
                }},
        TRunRow{
            "NothingLoadedIsNotConverted", {"unknown.tlv", "/xml"}, 255, {{"unknown.xml", "none"}}},
        TRunRow{"WithoutDescriptionNothingIsConverted",
                {"a.tlv", "/xml"},
                255,
                {{"a.xml", "none"}},
                false,
                {}}};
    for (TRunRow& row : DamageRows()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Table, CommandLineWithDisplay, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
