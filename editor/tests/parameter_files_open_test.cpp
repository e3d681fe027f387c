// Reading files by their extension and content, and the Open and Append commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/regular_file.h"
#include "core/tests/support/odd_files.h"
#include "core/xml_param_file.h"
#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/form/parameter_files.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/file_fixture.h"

namespace {

using coretest::TOddFile;

// Runs the reading side of the form against real files in a temporary folder. Table rows each
// write one file, hand it to ReadDocumentFile and compare the returned kind or exception text, the
// bytes left in the stream and the save dialog's filter index. The command tests go one level up:
// they queue the file dialog's answer first, then run FileOpenActionExecute, and judge it by the
// recorded events, the form's state and the document saved again. The last tests cover the
// extension helpers.
constexpr char kOpenFilter[] =
    "Файлы параметров (*.tlv;*.xml)|*.tlv;*.xml|Файлы параметров (*.tlv;*.R)|*.tlv;*.R??;*.R|"
    "Файлы шаблонов параметров (*.tlt)|*.tlt|Файлы параметров XML (*.xml)|*.xml";
// Differs from the ordinary filter only in its first entry, which also takes *.tli and *.tlt. Both
// texts are compared with the dialog's filter character by character, so spacing and mask order
// count.
constexpr char kExpertOpenFilter[] =
    "Файлы параметров, шаблонов или описаний (*.tlv;*.tli;*.xml;*.tlt)|*.tlv;*.tli;*.tlt;*.xml|"
    "Файлы параметров (*.tlv;*.R)|*.tlv;*.R??;*.R|Файлы шаблонов параметров (*.tlt)|*.tlt|"
    "Файлы параметров XML (*.xml)|*.xml";

enum class TContent {
    Parameters,
    Description,
    ParameterXml,
    DescriptionXml,
    LegacyGolden,
    Raw,
    Odd,  // no regular file, or one above the parameter file limit
};

struct ReadRow {
    const char* name;
    std::string file;  // "" for a missing file
    TContent content;
    std::string raw;       // the bytes for Raw
    std::string expected;  // "kind N" or the message
    int filterIndex;       // the save dialog's filter index afterwards (1 before)
    coretest::TOddFile odd = coretest::TOddFile::Fifo;  // for Odd
};

std::string Root(const std::string& tags) {
    return std::string("<") + kXmlRootName + " version=\"0.5\">" + tags + "</" + kXmlRootName +
           ">";
}

std::vector<ReadRow> ReadRows() {
    const std::string unknown = "Неизвестный тип файла";
    const std::string damaged = "Файл xml поврежден";
    const std::string notRegular = "Ошибка чтения файла '@': это не обычный файл";
    const std::string tooLarge = "Ошибка чтения файла '@': файл больше допустимых 512 МиБ";
    return {
        {"Tlv", "set.tlv", TContent::Parameters, "", "kind 2", 1},
        {"TemplateInCapitals", "SET.TLT", TContent::Parameters, "", "kind 2", 1},
        {"OldR", "set.R", TContent::Parameters, "", "kind 2", 1},
        {"OldR01", "set.r01", TContent::Parameters, "", "kind 2", 1},
        {"OldR5", "set.R5", TContent::Parameters, "", "kind 2", 1},
        {"Rst", "set.rst", TContent::Parameters, "", "kind 2", 1},
        {"Description", "desc.tli", TContent::Description, "", "kind 1", 1},
        {"Text", "set.txt", TContent::Parameters, "", unknown, 1},
        {"NoExtension", "set", TContent::Parameters, "", unknown, 1},
        {"DotOnlyInFolder", "dir.tlv/set", TContent::Parameters, "", unknown, 1},
        {"ParameterXml", "set.xml", TContent::ParameterXml, "", "kind 2", 4},
        {"DescriptionXml", "desc.xml", TContent::DescriptionXml, "", "kind 1", 4},
        {"LegacyXml", "legacy.xml", TContent::LegacyGolden, "", "kind 2", 3},
        {"XmlOfNeitherFormat", "page.xml", TContent::Raw, "<html><body/></html>",
         "Файл '@' не является файлом параметров XML", 1},
        {"NewerXmlVersion", "new.xml", TContent::Raw,
         std::string("<") + kXmlRootName + " version=\"0.6\"/>",
         "Версия xml файла не поддерживается. Нужен новый Korvel.", 1},
        // The reason of the failure is the message's second line.
        {"BrokenXml", "broken.xml", TContent::Raw, "<a><b></a>",
         damaged + "\nошибка разметки XML в строке 1 (XML_ERROR_MISMATCHED_ELEMENT)", 1},
        {"EmptyXml", "empty.xml", TContent::Raw, "", damaged + "\nфайл пуст", 1},
        {"MissingXml", "", TContent::Raw, "", damaged + "\nнет такого файла или папки", 1},
        {"XmlInvalidHexData", "hex.xml", TContent::Raw,
         Root("<tag id=\"DF8102\"><value>ZZ</value></tag>"), damaged + "\ninvalid hex data 'ZZ'",
         1},
        {"XmlInvalidNumber", "number.xml", TContent::Raw,
         Root("<tag id=\"DF8102\" type=\"unsigned\" length=\"2\"><value>abc</value></tag>"),
         damaged + "\ninvalid number 'abc'", 1},
        {"XmlInvalidIpAddress", "ip.xml", TContent::Raw,
         Root("<tag id=\"DF8105\" type=\"ip\"><value>999.1.1</value></tag>"),
         damaged + "\ninvalid ip address '999.1.1'", 1},
        // Warnings before the failure are not its reason.
        {"XmlReasonIsTheError", "warned.xml", TContent::Raw,
         Root("<tag id=\"FF8101\"/><tag id=\"DF8102\"><value>ZZ</value></tag>"),
         damaged + "\ninvalid hex data 'ZZ'", 1},
        // Refused at once, whatever the extension, with the file's name and the reason.
        {"FifoTlv", "pipe.tlv", TContent::Odd, "", notRegular, 1, TOddFile::Fifo},
        {"FifoXml", "pipe.xml", TContent::Odd, "", notRegular, 1, TOddFile::Fifo},
        {"FifoDescription", "pipe.tli", TContent::Odd, "", notRegular, 1, TOddFile::Fifo},
        {"DevZeroR01", "zero.R01", TContent::Odd, "", notRegular, 1, TOddFile::DevZeroLink},
        {"DevZeroXml", "zero.xml", TContent::Odd, "", notRegular, 1, TOddFile::DevZeroLink},
        {"LargeTlv", "large.tlv", TContent::Odd, "", tooLarge, 1, TOddFile::BeyondLimit},
        {"LargeXml", "large.xml", TContent::Odd, "", tooLarge, 1, TOddFile::BeyondLimit},
    };
}

class ReadDocumentFile : public TFileFixture, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ReadDocumentFile, KindByExtensionAndContent) {
    const ReadRow& row = GetParam();
    std::string path;
    TBytes expectedBytes;
    if (row.file.find('/') != std::string::npos) {
        std::filesystem::create_directories(
            std::filesystem::path(TempPath(row.file)).parent_path());
    }
    switch (row.content) {
        case TContent::Parameters:
            expectedBytes = FilesParameterSet();
            path = WriteFile(row.file, expectedBytes);
            break;
        case TContent::Description:
            expectedBytes = FilesDescription();
            path = WriteFile(row.file, expectedBytes);
            break;
        case TContent::ParameterXml:
        case TContent::DescriptionXml: {
            expectedBytes =
                row.content == TContent::ParameterXml ? FilesParameterSet() : FilesDescription();
            path = TempPath(row.file);
            TlvBuffer run{expectedBytes.data(), static_cast<uint32_t>(expectedBytes.size()), 0};
            ASSERT_EQ(SaveTlvAsXml(&run, nullptr, path), kXmlOk);
            break;
        }
        case TContent::LegacyGolden:
            path = WriteFile(
                row.file, ReadFile(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.xml"));
            expectedBytes =
                ReadFile(std::string(TEST_SOURCE_DIR) + "/data/legacy_hand_written.tlv");
            break;
        case TContent::Raw:
            path = row.file.empty() ? TempPath("missing.xml")
                                    : WriteFile(row.file, TBytes(row.raw.begin(), row.raw.end()));
            break;
        case TContent::Odd:
            path = TempPath(row.file);
            coretest::MakeOddFile(path, row.odd, kMaxParameterFileBytes);
            break;
    }
    std::string expected = row.expected;
    if (const size_t at = expected.find('@'); at != std::string::npos) {
        expected.replace(at, 1, path);
    }
    MemoryStream stream;
    std::string outcome;
    try {
        outcome = "kind " + std::to_string(static_cast<int>(form.ReadDocumentFile(path, stream)));
        EXPECT_EQ(ToHex(stream.Bytes()), ToHex(expectedBytes));
    } catch (const EPlainException& e) {
        outcome = e.what();
    }
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(form.sdFile.filterIndex, row.filterIndex);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadDocumentFile, ::testing::ValuesIn(ReadRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike a missing .xml, which is reported as damaged, a missing binary file must be named in the
// message.
TEST(ReadDocumentFileErrors, MissingBinaryFileIsNamed) {
    TKorvelForm form;
    MemoryStream stream;
    try {
        form.ReadDocumentFile("/nonexistent/set.tlv", stream);
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/set.tlv"), std::string::npos);
    }
}

std::vector<std::string> WithoutGauge(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call.rfind("gauge ", 0) != 0) {
            out.push_back(call);
        }
    }
    return out;
}

std::vector<int> GaugePositions(const std::vector<std::string>& calls) {
    std::vector<int> out;
    for (const std::string& call : calls) {
        if (call.rfind("gauge ", 0) == 0) {
            out.push_back(std::stoi(call.substr(6)));
        }
    }
    return out;
}

class OpenCommand : public TFileFixture {
  protected:
    // Gives each test a one-item document under a name with no file behind it. Events are cleared
    // last, so the expectations see only what the command itself causes.
    void SetUp() override {
        LoadParameters(Cat({Tlv(0xDF8102, U16(5))}));
        form.odFile.fileName = TempPath("current.tlv");
        events.clear();
    }
};

TEST_F(OpenCommand, OpenReplacesTheDocumentAndNamesIt) {
    const std::string path = WriteFile("set.tlv", FilesParameterSet());
    form.DocumentModified = true;
    ui.AnswerMessage(TDialogResult::No).ChooseFile(path);
    form.FileOpenActionExecute(false);
    // The save question comes before the open dialog.
    ASSERT_EQ(ui.Calls().size(), 2u);
    EXPECT_EQ(ui.Calls()[0].text, "Данные были изменены!\nСохранить изменения?");
    EXPECT_EQ(WithoutGauge(events),
              (std::vector<std::string>{"progress Чтение...", "paint", "hide",
                                        "caption Настройка терминалов - [" + path + "]"}));
    // The gauge follows the bytes read: it rises between showing and hiding the label.
    const std::vector<int> gauge = GaugePositions(events);
    ASSERT_GE(gauge.size(), 3u);
    EXPECT_EQ(gauge.front(), 0);
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_GT(gauge.back(), 50);
    EXPECT_EQ(form.odFile.fileName, path);
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(FilesParameterSet()));
    const auto dialogs = ui.CallsOf(TScriptedUi::TCallKind::OpenDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.filter, kOpenFilter);
    EXPECT_EQ(dialogs[0].dialog.fileName, TempPath("current.tlv"));
}

TEST_F(OpenCommand, ExpertModeOffersDescriptions) {
    form.ExpertMode = 1;
    // A negative index must reach the dialog as 0.
    form.odFile.filterIndex = -3;
    ui.CancelFileDialog();
    EXPECT_THROW(form.FileOpenActionExecute(false), EAbort);
    const auto dialogs = ui.CallsOf(TScriptedUi::TCallKind::OpenDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.filter, kExpertOpenFilter);
    EXPECT_EQ(dialogs[0].dialog.filterIndex, 0);
}

TEST_F(OpenCommand, CancelledDialogChangesNothing) {
    const std::string before = Dump(form.vstTagTree);
    ui.CancelFileDialog();
    EXPECT_THROW(form.FileOpenActionExecute(false), EAbort);
    EXPECT_EQ(form.odFile.fileName, TempPath("current.tlv"));
    EXPECT_EQ(Dump(form.vstTagTree), before);
    EXPECT_EQ(events, (std::vector<std::string>{"caption Настройка терминалов - [" +
                                                 TempPath("current.tlv") + "]"}));
}

TEST_F(OpenCommand, UnknownExtensionLeavesTheDocumentUnchanged) {
    const std::string path = WriteFile("set.txt", FilesParameterSet());
    const std::string before = Dump(form.vstTagTree);
    form.DocumentModified = true;
    ui.AnswerMessage(TDialogResult::No).ChooseFile(path);
    try {
        form.FileOpenActionExecute(false);
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_STREQ(e.what(), "Неизвестный тип файла");
    }
    EXPECT_EQ(Dump(form.vstTagTree), before);
    EXPECT_EQ(form.odFile.fileName, TempPath("current.tlv"));
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_EQ(events[1], "paint");
    EXPECT_EQ(events[2], "hide");
}

TEST_F(OpenCommand, AppendMergesAndKeepsTheName) {
    const std::string path = WriteFile("more.tlv", Cat({Tlv(0xDF8121, U32(9))}));
    ui.ChooseFile(path);
    form.FileOpenActionExecute(true);
    EXPECT_EQ(events.front(), "progress Чтение...");
    EXPECT_TRUE(ui.CallsOf(TScriptedUi::TCallKind::Message).empty());  // none before a merge
    EXPECT_EQ(form.odFile.fileName, TempPath("current.tlv"));
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(Cat({Tlv(0xDF8102, U16(5)), Tlv(0xDF8121, U32(9))})));
}

TEST_F(OpenCommand, DescriptionFileSwitchesToDescriptionEditing) {
    const std::string path = WriteFile("desc.tli", FilesDescription());
    ui.ChooseFile(path);
    form.FileOpenActionExecute(false);
    EXPECT_EQ(form.DocumentMode, TDocumentMode::Description);
    MemoryStream stream;
    form.SaveDocumentStream(stream, TSelection::Document);
    EXPECT_EQ(ToHex(stream.Bytes()), ToHex(FilesDescription()));
}

TEST_F(OpenCommand, XmlDescriptionOpensInDescriptionEditingAndSavesAsXml) {
    const std::string path = TempPath("desc.xml");
    TBytes description = FilesDescription();
    TlvBuffer run{description.data(), static_cast<uint32_t>(description.size()), 0};
    ASSERT_EQ(SaveTlvAsXml(&run, nullptr, path), kXmlOk);
    ui.ChooseFile(path);
    form.FileOpenActionExecute(false);
    EXPECT_EQ(form.DocumentMode, TDocumentMode::Description);
    EXPECT_EQ(form.sdFile.filterIndex, kParameterXmlFilterIndex);
    form.FileSaveActionExecute();
    EXPECT_EQ(SniffFormat(path), "xml");
    MemoryStream stream;
    EXPECT_EQ(form.ReadDocumentFile(path, stream), TDocumentKind::Description);
    EXPECT_EQ(ToHex(stream.Bytes()), ToHex(FilesDescription()));
}

TEST(FilterExtension, OfTheSelectedEntry) {
    TFileDialog dialog;
    dialog.filter = "Файлы описаний (*.tli;*.xml)|*.tli;*.xml|Описания (*.tli)|*.tli|Все|*";
    // Indexes count label and mask pairs from 1, and the first mask of the pair gives the
    // extension: entry 1, "*.tli;*.xml", gives ".tli". Entry 3 has a bare "*", and 4, 0 and -1
    // select no entry, so these give an empty string.
    struct {
        int index;
        const char* extension;
    } cases[] = {{1, ".tli"}, {2, ".tli"}, {3, ""}, {4, ""}, {0, ""}, {-1, ""}};
    for (const auto& c : cases) {
        dialog.filterIndex = c.index;
        EXPECT_EQ(TKorvelForm::GetFilterExtension(&dialog), c.extension) << c.index;
    }
    EXPECT_EQ(TKorvelForm::GetFilterExtension(nullptr), "");
    // The loop leaves the index at -1, so this shows the default extension used when no entry is
    // selected, with the missing dot added.
    dialog.defaultExt = "tlv";
    EXPECT_EQ(TKorvelForm::GetFilterExtension(&dialog), ".tlv");
}

// Dots in folder names do not count, so changing the extension of /a/b.c/file appends one instead
// of cutting the path at "b".
TEST(FileNames, ExtensionOfTheLastComponent) {
    EXPECT_EQ(ExtractFileExt("/a/b.c/file"), "");
    EXPECT_EQ(ExtractFileExt("/a/b.c/file.TLV"), ".TLV");
    EXPECT_EQ(ChangeFileExt("/a/b.c/file", ".tlt"), "/a/b.c/file.tlt");
    EXPECT_EQ(ChangeFileExt("/a/b/file.xml", ".tli"), "/a/b/file.tli");
    EXPECT_EQ(ChangeFileExt("newfile.tlv", ".tli"), "newfile.tli");
}

}  // namespace

namespace {

// Damaged and cut-down files opened or merged in the window.
struct TProblemRow {
    const char* name;
    std::function<TBytes()> bytes;
    bool append = false;
    // What the command ends with: "" when it completes, else the message it raises ('@' the path).
    std::string error;
    std::string box;     // the warning box ("" none)
    std::string status;  // the status line ("" none)
    bool untitled = false;
    bool unchanged = false;  // the document is as it was
};

TBytes DamagedLength() {
    TBytes bytes = FilesParameterSet();
    // The length byte of the second item (DF8102 at offset 12): 80 + 127 length bytes.
    bytes[15] = 0xFF;
    return bytes;
}

TBytes Truncated() {
    TBytes bytes = FilesParameterSet();
    bytes.resize(bytes.size() - 3);
    return bytes;
}

TBytes RandomBytes(size_t size) {
    TBytes bytes(size);
    uint64_t state = 21;
    for (size_t i = 0; i < size; ++i) {
        if (i % 4 == 0) {
            state = state * 6364136223846793005u + 1442695040888963407u;
        }
        bytes[i] = static_cast<uint8_t>(state >> (32 + 8 * (i % 4)));
    }
    // A length field that cannot be read: not one item forms.
    bytes[0] = 0x5A;
    bytes[1] = 0xFF;
    return bytes;
}

std::vector<TProblemRow> ProblemRows() {
    const std::string leftOut =
        "Из файла '@' не прочитано элементов, которых нет в описании: 1 (первый - тэг DF8150)";
    return {
        {"DamagedLengthLoadsWhatReadsAndIsUntitled", DamagedLength, false, "",
         "Файл '@' поврежден: со смещения 12 не удалось прочитать", "", true, false},
        {"TruncatedLoadsWhatReadsAndIsUntitled", Truncated, false, "",
         "Файл '@' поврежден: со смещения", "", true, false},
        {"DamagedMergeKeepsTheDocumentTitled", Truncated, true, "",
         "Файл '@' поврежден: со смещения", "", false, false},
        {"RandomBytesAreRefused", [] { return RandomBytes(64); }, false,
         "Файл '@' не является файлом параметров", "", "", false, true},
        {"OneByteIsRefused", [] { return TBytes{0xDF}; }, false,
         "Файл '@' не является файлом параметров", "", "", false, true},
        {"RandomMergeIsRefused", [] { return RandomBytes(64); }, true,
         "Файл '@' не является файлом параметров", "", "", false, true},
        {"UndescribedItemGoesToTheStatusLine",
         [] { return Cat({FilesParameterSet(), Tlv(0xDF8150, U16(1))}); }, false, "", "", leftOut,
         false, false},
        {"EmptyFileOpensEmpty", [] { return TBytes{}; }, false, "", "", "", false, false},
    };
}

class OpenProblems : public OpenCommand, public ::testing::WithParamInterface<TProblemRow> {};

TEST_P(OpenProblems, AreReported) {
    const TProblemRow& row = GetParam();
    const std::string path = WriteFile("problem.tlv", row.bytes());
    auto withPath = [&path](std::string text) {
        if (const size_t at = text.find('@'); at != std::string::npos) {
            text.replace(at, 1, path);
        }
        return text;
    };
    const std::string before = Dump(form.vstTagTree);
    ui.ChooseFile(path);
    if (!row.box.empty()) {
        ui.AnswerMessage(TDialogResult::Ok);
    }
    std::string error;
    try {
        form.FileOpenActionExecute(row.append);
    } catch (const EPlainException& e) {
        error = e.what();
    }
    EXPECT_EQ(withPath(row.error), error);
    const auto boxes = ui.CallsOf(TScriptedUi::TCallKind::Message);
    if (row.box.empty()) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].text.rfind(withPath(row.box), 0)) << boxes[0].text;
        EXPECT_EQ(TMessageKind::Warning, boxes[0].messageKind);
    }
    const auto status = view.CallsOf("status");
    if (row.status.empty()) {
        EXPECT_TRUE(status.empty());
    } else {
        EXPECT_EQ(std::vector<std::string>{"status " + withPath(row.status)}, status);
    }
    EXPECT_EQ(row.untitled, form.DocumentUntitled);
    if (row.unchanged) {
        EXPECT_EQ(before, Dump(form.vstTagTree));
        EXPECT_EQ(TempPath("current.tlv"), form.odFile.fileName);
    } else {
        EXPECT_NE(before, Dump(form.vstTagTree));
        // What a damaged file gave is no file: neither the caption nor Save As names one.
        const std::string name = row.append ? TempPath("current.tlv") : row.untitled ? "" : path;
        EXPECT_EQ(name, form.odFile.fileName);
        EXPECT_EQ("caption Настройка терминалов - [" + (name.empty() ? "без имени" : name) + "]",
                  view.CallsOf("caption").back());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OpenProblems, ::testing::ValuesIn(ProblemRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Save after a damaged open asks for a name instead of writing over the damaged file, and
// proposes none: neither the damaged file nor the one saved before.
TEST_F(OpenCommand, SaveAfterADamagedOpenAsksForAName) {
    const TBytes damaged = Truncated();
    const std::string path = WriteFile("damaged.tlv", damaged);
    form.sdFile.fileName = TempPath("saved-before.tlv");
    ui.ChooseFile(path).AnswerMessage(TDialogResult::Ok);
    form.FileOpenActionExecute(false);
    ui.CancelFileDialog();
    form.FileSaveActionExecute();
    const auto dialogs = ui.CallsOf(TScriptedUi::TCallKind::SaveDialog);
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ("", dialogs[0].dialog.fileName);
    EXPECT_EQ(ToHex(damaged), ToHex(ReadFile(path)));
}

// A description file of which nothing reads leaves the editing mode as it was.
TEST_F(OpenCommand, UnreadableDescriptionKeepsParameterEditing) {
    const std::string path = WriteFile("random.tli", RandomBytes(64));
    const std::string before = Dump(form.vstTagTree);
    ui.ChooseFile(path);
    try {
        form.FileOpenActionExecute(false);
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_EQ("Файл '" + path + "' не является файлом параметров", e.what());
    }
    EXPECT_EQ(TDocumentMode::Parameters, form.DocumentMode);
    EXPECT_EQ(before, Dump(form.vstTagTree));
}

// A large file of random bytes is refused as fast as a small one, and changes nothing.
TEST_F(OpenCommand, LargeRandomFileIsRefused) {
    const std::string path = WriteFile("large.tlv", RandomBytes(50u << 20));
    const std::string before = Dump(form.vstTagTree);
    ui.ChooseFile(path);
    EXPECT_THROW(form.FileOpenActionExecute(false), EPlainException);
    EXPECT_EQ(before, Dump(form.vstTagTree));
}

}  // namespace
