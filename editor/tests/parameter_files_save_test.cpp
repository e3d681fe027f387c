// Save As and Save: a decision table from (document mode, filter index, names typed, files that
// exist, answers) to the file written and its format as read back from its bytes, and the
// document's states afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/form/parameter_files.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/file_fixture.h"

namespace {

// Drives Save As and Save with scripted answers and judges the result by the files on disk. For
// Save As, each row loads a document, creates the files already present, queues the user's
// answers, runs the command once and then checks the dialogs, the untouched files and the form's
// state. The written file is finally read back through ReadDocumentFile. The Save tests cover when
// a name is asked for, what a cancelled dialog leaves behind and the confirmation for empty data.
constexpr char kParameterFilter[] =
    "Файлы параметров (*.tlv)|*.tlv|Файлы шаблонов параметров (*.tlt)|*.tlt|"
    "Старые файлы параметров XML (*.xml)|*.xml|Новые файлы параметров XML (*.xml)|*.xml";
// Entry positions differ from the parameter filter: XML is entry 3 here, while there 3 is legacy
// XML and 4 the new format.
constexpr char kDescriptionFilter[] =
    "Файлы описаний параметров (*.tli;*.xml)|*.tli;*.xml|Файлы описаний параметров "
    "(*.tli)|*.tli|Файлы описаний параметров XML (*.xml)|*.xml";

// One answer of the user, in order: a name typed in the save dialog (with the filter entry
// chosen, 0 = unchanged), a cancelled dialog, or the answer to the overwrite question.
struct TAnswer {
    enum { Choose, Cancel, Box } kind;
    std::string name;
    int filterIndex = 0;
    // Read only for Box answers; the other two kinds leave it at None.
    TDialogResult result = TDialogResult::None;
};

TAnswer Choose(std::string name, int filterIndex = 0) {
    return {TAnswer::Choose, std::move(name), filterIndex};
}
TAnswer CancelDialog() {
    return {TAnswer::Cancel, "", 0};
}
TAnswer Box(TDialogResult result) {
    return {TAnswer::Box, "", 0, result};
}

struct SaveAsRow {
    const char* name;
    TDocumentMode mode;
    int initialIndex;
    std::vector<std::string> existing;
    std::vector<TAnswer> answers;
    std::string written;  // "" when nothing is written
    std::string format;
};

std::vector<SaveAsRow> SaveAsRows() {
    using R = TDialogResult;
    constexpr TDocumentMode P = TDocumentMode::Parameters;
    constexpr TDocumentMode D = TDocumentMode::Description;
    return {
        {"SecondEntryGivesTemplate", P, 1, {}, {Choose("a.tlv", 2)}, "a.tlt", "binary"},
        {"FirstEntryKeepsTypedXml", P, 1, {}, {Choose("a.xml")}, "a.xml", "legacy"},
        {"FourthEntryChosenRenames", P, 1, {}, {Choose("a.tlv", 4)}, "a.xml", "xml"},
        {"FourthEntryKeptKeepsName", P, 4, {}, {Choose("a.tlv")}, "a.tlv", "binary"},
        {"FourthEntryKeptXmlName", P, 4, {}, {Choose("a.xml")}, "a.xml", "xml"},
        {"ThirdEntryChosen", P, 1, {}, {Choose("a", 3)}, "a.xml", "legacy"},
        {"NoExtensionTakesTheEntrys", P, 1, {}, {Choose("a")}, "a.tlv", "binary"},
        {"OtherExtensionIsBinary", P, 1, {}, {Choose("a.bin")}, "a.bin", "binary"},
        {"ExtensionOnlyOfTheName",
         P,
         1,
         {"dir.v2/"},
         {Choose("dir.v2/a", 2)},
         "dir.v2/a.tlt",
         "binary"},
        {"ExistingYes", P, 1, {"a.tlv"}, {Choose("a.tlv"), Box(R::Yes)}, "a.tlv", "binary"},
        {"ExistingNoAsksAgain",
         P,
         1,
         {"a.tlv"},
         {Choose("a.tlv"), Box(R::No), Choose("b.tlv")},
         "b.tlv",
         "binary"},
        {"ExistingCancel", P, 1, {"a.tlv"}, {Choose("a.tlv"), Box(R::Cancel)}, "", ""},
        {"ExistingBoxClosed", P, 1, {"a.tlv"}, {Choose("a.tlv"), Box(R::None)}, "", ""},
        {"DialogCancelled", P, 1, {}, {CancelDialog()}, "", ""},
        {"DescriptionWithoutExtension", D, 1, {}, {Choose("d")}, "d.tli", "binary"},
        {"DescriptionXmlUnderFirstEntry", D, 1, {}, {Choose("d.xml")}, "d.xml", "xml"},
        {"DescriptionSecondEntry", D, 1, {}, {Choose("d.xml", 2)}, "d.tli", "binary"},
        {"DescriptionThirdEntry", D, 1, {}, {Choose("d.tli", 3)}, "d.xml", "xml"},
    };
}

class SaveAsTable : public TFileFixture, public ::testing::WithParamInterface<SaveAsRow> {
  protected:
    void OpenDocument(TDocumentMode mode) {
        if (mode == TDocumentMode::Description) {
            form.LoadDocumentStream(TDocumentKind::Description,
                                    std::span<const uint8_t>(FilesDescription()),
                                    TMergeMode::Replace);
            form.odFile.fileName = TempPath("desc.xml");
        } else {
            LoadParameters(FilesParameterSet());
            form.odFile.fileName = TempPath("old.tlv");
        }
        form.DocumentModified = true;
        form.DocumentUntitled = true;
    }
};

TEST_P(SaveAsTable, WritesTheFileTheAnswersChoose) {
    const SaveAsRow& row = GetParam();
    OpenDocument(row.mode);
    ASSERT_EQ(form.DocumentMode, row.mode);
    form.sdFile.filterIndex = row.initialIndex;
    const TBytes old = {'o', 'l', 'd'};
    for (const std::string& name : row.existing) {
        if (name.back() == '/') {
            std::filesystem::create_directory(TempPath(name));
        } else {
            WriteFile(name, old);
        }
    }
    for (const TAnswer& answer : row.answers) {
        if (answer.kind == TAnswer::Choose) {
            ui.ChooseFile(TempPath(answer.name), answer.filterIndex);
        } else if (answer.kind == TAnswer::Cancel) {
            ui.CancelFileDialog();
        } else {
            ui.AnswerMessage(answer.result);
        }
    }
    const std::string oldName = form.odFile.fileName;
    form.ApplicationTag = -1;

    form.FileSaveAsActionExecute();

    EXPECT_EQ(ui.UnusedAnswers(), 0u);
    const auto dialogs = ui.CallsOf(TScriptedUi::TCallKind::SaveDialog);
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs[0].dialog.filter,
              row.mode == TDocumentMode::Description ? kDescriptionFilter : kParameterFilter);
    EXPECT_EQ(dialogs[0].dialog.filterIndex, row.initialIndex);
    if (row.mode == TDocumentMode::Description) {
        EXPECT_EQ(dialogs[0].dialog.fileName, TempPath("desc.tli"));
    }
    for (const auto& box : ui.CallsOf(TScriptedUi::TCallKind::Message)) {
        EXPECT_EQ(box.text, "Файл '" + TempPath("a.tlv") + "' уже существует!\nЗаменить?");
        // Enter keeps the stored file.
        EXPECT_EQ(box.buttons, kButtonsYesNoCancel | DefaultButton(kButtonNo));
        EXPECT_EQ(box.messageKind, TMessageKind::Confirmation);
    }
    for (const std::string& name : row.existing) {
        if (name.back() != '/' && name != row.written) {
            EXPECT_EQ(ReadFile(TempPath(name)), old) << name;
        }
    }
    if (row.written.empty()) {
        EXPECT_EQ(form.odFile.fileName, oldName);
        EXPECT_TRUE(form.DocumentModified);
        EXPECT_TRUE(form.DocumentUntitled);
        EXPECT_EQ(form.ApplicationTag, -1);
        return;
    }
    const std::string written = TempPath(row.written);
    EXPECT_EQ(SniffFormat(written), row.format);
    EXPECT_EQ(form.odFile.fileName, written);
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_FALSE(form.DocumentUntitled);
    EXPECT_EQ(form.ApplicationTag, 0);
    // What was written reads back as the kind of document it was (an extension the editor does
    // not read is written all the same).
    MemoryStream stream;
    if (ExtractFileExt(written) == ".bin") {
        EXPECT_THROW(form.ReadDocumentFile(written, stream), EPlainException);
    } else {
        EXPECT_EQ(ModeOf(form.ReadDocumentFile(written, stream)), row.mode) << row.written;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SaveAsTable, ::testing::ValuesIn(SaveAsRows()),
                         [](const auto& info) { return std::string(info.param.name); });

class SaveCommand : public TFileFixture {};

TEST_F(SaveCommand, TitledDocumentIsWrittenWithoutADialog) {
    LoadParameters(FilesParameterSet());
    form.odFile.fileName = TempPath("set.tlv");
    form.DocumentModified = true;
    form.ApplicationTag = -1;
    form.FileSaveActionExecute();
    // A document that has a name and is not marked untitled must be saved with no dialog and no
    // question.
    EXPECT_TRUE(ui.Calls().empty());
    EXPECT_EQ(ToHex(ReadFile(TempPath("set.tlv"))), ToHex(FilesParameterSet()));
    EXPECT_EQ(form.sdFile.fileName, TempPath("set.tlv"));
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_EQ(form.ApplicationTag, 0);
    EXPECT_EQ(events.back(), "caption Настройка терминалов - [" + TempPath("set.tlv") + "]");
}

// A save shows its progress; the gauge follows the bytes written and the label goes again.
TEST_F(SaveCommand, GaugeFollowsTheBytesWritten) {
    LoadParameters(FilesParameterSet());
    form.odFile.fileName = TempPath("set.tlv");
    events.clear();
    form.FileSaveActionExecute();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ("progress Запись...", events[0]);
    EXPECT_EQ("paint", events[1]);
    std::vector<int> gauge;
    size_t hide = 0;
    for (size_t i = 2; i < events.size(); ++i) {
        if (events[i].rfind("gauge ", 0) == 0) {
            EXPECT_EQ(0u, hide) << "the gauge moved after the label was hidden";
            gauge.push_back(std::stoi(events[i].substr(6)));
        } else if (events[i] == "hide") {
            hide = i;
        }
    }
    EXPECT_NE(0u, hide);
    ASSERT_GE(gauge.size(), 3u);
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_EQ(100, gauge.back());
}

TEST_F(SaveCommand, DocumentFromTheTerminalAsksForANameOnce) {
    LoadParameters(FilesParameterSet());
    // The untitled flag outranks the file name: without it, Save would write over
    // opened-before.tlv, a name left from an earlier document.
    form.DocumentUntitled = true;
    form.DocumentModified = true;
    form.odFile.fileName = TempPath("opened-before.tlv");
    ui.ChooseFile(TempPath("from-terminal.tlv"));
    form.FileSaveActionExecute();
    EXPECT_EQ(ui.CallsOf(TScriptedUi::TCallKind::SaveDialog).size(), 1u);
    EXPECT_EQ(form.odFile.fileName, TempPath("from-terminal.tlv"));
    EXPECT_FALSE(form.DocumentUntitled);
    EXPECT_FALSE(form.DocumentModified);
    // The caption names the file while it is written, and after.
    EXPECT_EQ(events.back(),
              "caption Настройка терминалов - [" + TempPath("from-terminal.tlv") + "]");

    form.DocumentModified = true;
    form.FileSaveActionExecute();
    // The call list keeps growing, so a count that is still 1 means the second Save opened no
    // dialog.
    EXPECT_EQ(ui.CallsOf(TScriptedUi::TCallKind::SaveDialog).size(), 1u);
    EXPECT_FALSE(form.DocumentModified);
}

TEST_F(SaveCommand, NamelessDescriptionProposesNewfileTli) {
    form.LoadDocumentStream(TDocumentKind::Description,
                            std::span<const uint8_t>(FilesDescription()), TMergeMode::Replace);
    form.odFile.fileName = "";
    ui.CancelFileDialog();
    form.FileSaveActionExecute();
    const auto dialogs = ui.CallsOf(TScriptedUi::TCallKind::SaveDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].dialog.fileName, "newfile.tli");
    EXPECT_EQ(form.odFile.fileName, "");
}

// A cancelled Save leaves the document nameless, so the next Save asks again instead of writing
// "newfile.tlv" into the working folder over whatever is there.
TEST_F(SaveCommand, CancelledSaveOfANamelessDocumentAsksAgain) {
    const std::filesystem::path folder = std::filesystem::current_path();
    // A relative "newfile.tlv" written by mistake would land in the temporary folder, where the
    // check below can find it. The previous folder is restored at the end because the working
    // folder is shared by the whole process.
    std::filesystem::current_path(tempDir);
    LoadParameters(FilesParameterSet());
    form.odFile.fileName = "";
    form.DocumentModified = true;
    ui.CancelFileDialog();
    form.FileSaveActionExecute();
    EXPECT_EQ(form.odFile.fileName, "");
    ui.CancelFileDialog();
    form.FileSaveActionExecute();
    EXPECT_EQ(ui.CallsOf(TScriptedUi::TCallKind::SaveDialog).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(TempPath("newfile.tlv")));
    EXPECT_TRUE(form.DocumentModified);
    std::filesystem::current_path(folder);
}

TEST_F(SaveCommand, NoDocumentModeDoesNothing) {
    // A fresh form has no document loaded, so Save As must return before it shows anything.
    TKorvelForm empty;
    empty.FileSaveAsActionExecute();
    EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(SaveCommand, EmptyDocumentAsksAndCancelWritesNothing) {
    const std::string path = WriteFile("keep.tlv", {1, 2, 3});
    form.odFile.fileName = path;
    form.ApplicationTag = -1;
    ui.AnswerMessage(TDialogResult::Cancel);
    EXPECT_THROW(form.FileSaveActionExecute(), EAbort);
    EXPECT_EQ(ReadFile(path), (TBytes{1, 2, 3}));
    EXPECT_EQ(form.ApplicationTag, -1);
    ASSERT_EQ(ui.CallsOf(TScriptedUi::TCallKind::Message).size(), 1u);
    EXPECT_EQ(ui.Calls()[0].text, "Будут сохранены пустые данные.\nПродолжать?");
}

TEST_F(SaveCommand, EmptyDocumentConfirmedWritesAnEmptyFile) {
    const std::string path = WriteFile("empty.tlv", {1, 2, 3});
    // Agreement here is Ok, not Yes as in the overwrite question. The three old bytes are then
    // replaced by a file of length zero.
    ui.AnswerMessage(TDialogResult::Ok);
    form.SaveDocumentFile(path, 1);
    EXPECT_TRUE(ReadFile(path).empty());
}

}  // namespace
