// The New command: the wizard's fragment files joined and loaded as a new parameter set, the
// paths of the fragments, and a failed read that leaves the document as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/regular_file.h"
#include "core/tests/support/odd_files.h"
#include "editor/model/app_exception.h"
#include "editor/form/main_window_shell.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/file_fixture.h"
#include "editor/files/whole_file.h"

namespace {

namespace fs = std::filesystem;

// The terminal group's name and timeout, and one card.
TBytes FragmentA() {
    return Cat({Tlv(0xDF8101, Oem("Касса 1")), Tlv(0xDF8102, U16(30)),
                Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(4)), Tlv(0xDF8113, Oem("Visa"))}))});
}

// A later timeout (the last one wins), a second card and an item of the third group.
TBytes FragmentB() {
    // The second timeout shares its tag with the one in FragmentA, and so does the card group, but
    // only the timeout is replaced; the cards add up.
    return Cat({Tlv(0xDF8102, U16(90)),
                Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(2)), Tlv(0xDF8113, Oem("Мир"))})),
                Tlv(0xDF8121, U32(7))});
}

// Gives each test a program folder with both fragments in it and a wizard of one question. Answer
// 0 loads the two fragments and answer 1 loads none.
class NewDocument : public TFileFixture {
  protected:
    NewDocument() {
        // The relative LOCATION is looked up from the program's folder, so this has to point at
        // the temporary one.
        form.ProgramDirectory = tempDir;
        fs::create_directories(TempPath("parts"));
        WriteFile("parts/a.tlv", FragmentA());
        WriteFile("parts/b.tlv", FragmentB());
        UseSettings(
            "[WIZARD]\nQUESTION=Q1\nLOCATION=parts\n"
            "[Q1]\nQUESTION=Что загрузить?\nОба=a.tlv, b.tlv\nНичего=\n");
    }

    // Loading replaces the whole configuration, so a test that calls this must give the wizard and
    // its question in full.
    void UseSettings(const std::string& text) { form.Settings.LoadFromBytes(text); }

    // The user's part: the wizard shown, then Next with each of the answers in turn.
    void Answer(std::vector<int> answers) {
        // The answers are captured by value: the hook runs when the command shows the wizard, long
        // after this call has returned.
        view.onShowWizard = [answers](TWizardWalk& walk) {
            walk.FormShow();
            for (int answer : answers) {
                walk.Next(answer);
            }
        };
    }

    // The document's bytes after opening the file.
    TBytes OpenedBytes(const std::string& path) {
        // Replace drops the document that was open, so whatever is needed from it has to be saved
        // first.
        form.OpenDocumentFile(path, TMergeMode::Replace);
        return SaveParameters();
    }
};

TEST_F(NewDocument, EqualsLoadingTheJoinedFragments) {
    // A document is open beforehand, so the test also shows that New leaves nothing of it behind.
    LoadParameters(FilesParameterSet());
    Answer({0});
    form.FileNewActionExecute();
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_TRUE(form.DocumentUntitled);
    EXPECT_EQ(1u, view.CallsOf("wizard").size());
    // The dump and the bytes are both taken before OpenedBytes puts another document in the form.
    const std::string dump = Dump(form.vstTagTree);
    const TBytes created = SaveParameters();
    const std::string joined = WriteFile("joined.tlv", Cat({FragmentA(), FragmentB()}));
    EXPECT_EQ(OpenedBytes(joined), created);
    EXPECT_EQ(Dump(form.vstTagTree), dump);
    // The later fragment's timeout replaced the earlier one; both cards stay.
    EXPECT_NE(std::string::npos, dump.find("Таймаут=90"));
    EXPECT_EQ(std::string::npos, dump.find("Таймаут=30"));
    EXPECT_NE(std::string::npos, dump.find("Visa"));
    EXPECT_NE(std::string::npos, dump.find("Мир"));
}

TEST_F(NewDocument, AnswerWithoutFilesGivesAnEmptyModifiedUntitledDocument) {
    // Starting from a filled document makes the empty tree below a result of the command and not
    // the state it began in.
    LoadParameters(FilesParameterSet());
    Answer({1});
    form.FileNewActionExecute();
    EXPECT_EQ(nullptr, form.vstTagTree.GetFirst());
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_TRUE(form.DocumentUntitled);
}

struct TUnreadableRow {
    const char* name;
    std::string answer;   // the answer's fragment list
    std::string message;  // the error names this path (relative to the folder)
    std::string reason = "";
};

// Runs each row on a fresh fixture, with its own folder, settings and document.
class NewDocumentUnreadable : public NewDocument,
                              public ::testing::WithParamInterface<TUnreadableRow> {};

TEST_P(NewDocumentUnreadable, LeavesTheDocumentAsItWas) {
    fs::create_directories(TempPath("parts/folder.tlv"));
    // Each of these would do harm if simply read: opening a pipe that has no writer blocks, a link
    // to /dev/zero never ends, and the last file is larger than the limit.
    coretest::MakeOddFile(TempPath("parts/pipe.tlv"), coretest::TOddFile::Fifo);
    coretest::MakeOddFile(TempPath("parts/zero.tlv"), coretest::TOddFile::DevZeroLink);
    coretest::MakeOddFile(TempPath("parts/large.tlv"), coretest::TOddFile::BeyondLimit,
                          kMaxParameterFileBytes);
    // The row's list becomes the first answer, so answer 0 below always picks the files under
    // test.
    UseSettings("[WIZARD]\nQUESTION=Q1\nLOCATION=parts\n[Q1]\nQUESTION=?\nДа=" + GetParam().answer +
                "\nНет=\n");
    LoadParameters(FilesParameterSet());
    const std::string before = Dump(form.vstTagTree);
    Answer({0});
    // The exception is caught by hand because the text of its message is checked too, not just its
    // type.
    try {
        form.FileNewActionExecute();
        ADD_FAILURE() << "no error";
    } catch (const EPlainException& error) {
        // The message must give the full path of the one bad file, so the user can tell it from
        // the others in the list.
        EXPECT_NE(std::string::npos,
                  std::string(error.what()).find("'" + TempPath("parts/" + GetParam().message)))
            << error.what();
        EXPECT_NE(std::string::npos, std::string(error.what()).find(GetParam().reason))
            << error.what();
    }
    // The fragments are read before the document is touched, so a failure leaves the tree, the
    // modified mark and the title state alone.
    EXPECT_EQ(before, Dump(form.vstTagTree));
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_FALSE(form.DocumentUntitled);
}

// In MissingLast and most other rows a good fragment stands before the bad one; it must not reach
// the document either.
INSTANTIATE_TEST_SUITE_P(
    Table, NewDocumentUnreadable,
    ::testing::Values(TUnreadableRow{"MissingLast", "a.tlv, missing.tlv", "missing.tlv"},
                      TUnreadableRow{"MissingFirst", "missing.tlv, a.tlv", "missing.tlv"},
                      TUnreadableRow{"Folder", "a.tlv, folder.tlv", "folder.tlv"},
                      // Refused before a byte is read: nothing waits, nothing fills the memory.
                      TUnreadableRow{"Fifo", "a.tlv, pipe.tlv", "pipe.tlv", "это не обычный файл"},
                      TUnreadableRow{"LinkToDevZero", "zero.tlv", "zero.tlv",
                                     "это не обычный файл"},
                      TUnreadableRow{"LargerThanAParameterFile", "a.tlv, large.tlv", "large.tlv",
                                     "файл больше допустимых 512 МиБ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewDocument, DamageIsReportedWithTheFragmentItBeginsIn) {
    TBytes damaged = FragmentB();
    damaged.insert(damaged.end(), {0xDF, 0x81, 0x01, 0x20, 'x'});  // 32 bytes said, 1 there
    WriteFile("parts/b.tlv", damaged);
    // The reply is queued before the command runs, since the report comes up in the middle of it.
    ui.AnswerMessage(TDialogResult::Ok);
    Answer({0});
    form.FileNewActionExecute();
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_TRUE(form.DocumentUntitled);
    const auto messages = ui.CallsOf(TScriptedUi::TCallKind::Message);
    ASSERT_EQ(1u, messages.size());
    // A find result of 0 means that the message begins with this text. The offset counts from the
    // start of b.tlv and not of the joined bytes, so it equals the size of the intact FragmentB.
    EXPECT_EQ(
        0u, messages[0].text.find("Файл '" + TempPath("parts/b.tlv") + "' поврежден: со смещения " +
                                  std::to_string(FragmentB().size())))
        << messages[0].text;
    // The records of the damaged fragment that come before the break are still loaded.
    EXPECT_NE(std::string::npos, Dump(form.vstTagTree).find("Мир"));
}

TEST_F(NewDocument, NothingReadableChangesNothing) {
    // Here the damage begins at the first byte of one fragment and the other is empty, so no
    // record is left to load. That is an error, unlike the partly damaged fragment above, which
    // still gives a document.
    WriteFile("parts/a.tlv", TBytes{0xDF, 0x81, 0x01, 0x20, 'x'});
    WriteFile("parts/b.tlv", TBytes{});
    LoadParameters(FilesParameterSet());
    const std::string before = Dump(form.vstTagTree);
    Answer({0});
    EXPECT_THROW(form.FileNewActionExecute(), EPlainException);
    EXPECT_EQ(before, Dump(form.vstTagTree));
    EXPECT_FALSE(form.DocumentUntitled);
}

TEST_F(NewDocument, CancelledSaveQuestionShowsNoWizard) {
    LoadParameters(FilesParameterSet());
    // An unsaved change makes New ask about saving before anything else. Cancel ends the command
    // with EAbort, and the wizard must not have been shown by then.
    form.DocumentModified = true;
    ui.AnswerMessage(TDialogResult::Cancel);
    Answer({0});
    EXPECT_THROW(form.FileNewActionExecute(), EAbort);
    EXPECT_TRUE(view.CallsOf("wizard").empty());
}

// One way for the wizard to end without a result. Empty settings keep those of the fixture, and no
// closeAnswer means that the user does not try to close the window.
struct TEndRow {
    const char* name;
    std::string settings;
    std::optional<TDialogResult> closeAnswer;  // the wizard closed by the user
};

class NewDocumentNotOk : public NewDocument, public ::testing::WithParamInterface<TEndRow> {};

TEST_P(NewDocumentNotOk, ChangesNothing) {
    if (!GetParam().settings.empty()) {
        UseSettings(GetParam().settings);
    }
    LoadParameters(FilesParameterSet());
    const std::string before = Dump(form.vstTagTree);
    view.onShowWizard = [this](TWizardWalk& walk) {
        walk.FormShow();
        if (GetParam().closeAnswer) {
            // CloseQuery asks its question at once, so the reply has to be waiting.
            ui.AnswerMessage(*GetParam().closeAnswer);
            walk.CloseQuery();
        }
    };
    form.FileNewActionExecute();
    EXPECT_EQ(before, Dump(form.vstTagTree));
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_FALSE(form.DocumentUntitled);
}

// Yes and No to the closing question both count as no result, because the walk never gets through
// its questions. The last row has no wizard section at all.
INSTANTIATE_TEST_SUITE_P(Table, NewDocumentNotOk,
                         ::testing::Values(TEndRow{"Cancelled", "", TDialogResult::Yes},
                                           TEndRow{"CloseRefusedStillNotOk", "", TDialogResult::No},
                                           TEndRow{"NoQuestions", "[General]\nComPort=1\n",
                                                   std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewDocument, BackslashesAndLetterCaseOfAConfigurationWrittenForWindows) {
    fs::create_directories(TempPath("Фрагменты/Новые"));
    WriteFile("Фрагменты/Новые/Касса.TLV", FragmentA());
    WriteFile("Фрагменты/Новые/b.tlv", FragmentB());
    // Folder and file names differ from those on disk in letter case, Cyrillic letters included,
    // and use backslashes and a leading ".\" as a Windows configuration may.
    UseSettings(
        "[WIZARD]\nQUESTION=Q1\nLOCATION=фрагменты\\НОВЫЕ\n"
        "[Q1]\nQUESTION=?\nДа=касса.tlv, .\\B.TLV\nНет=\n");
    Answer({0});
    form.FileNewActionExecute();
    EXPECT_EQ(OpenedBytes(WriteFile("joined.tlv", Cat({FragmentA(), FragmentB()}))),
              SaveParameters());
}

TEST_F(NewDocument, EmptyLocationTakesNamesFromTheCurrentDirectory) {
    UseSettings("[WIZARD]\nQUESTION=Q1\nLOCATION=\n[Q1]\nQUESTION=?\nДа=PARTS\\A.TLV\nНет=\n");
    // The current directory belongs to the whole process, so it is remembered here and put back
    // for the tests that follow.
    const fs::path previous = fs::current_path();
    fs::current_path(tempDir);
    Answer({0});
    form.FileNewActionExecute();
    fs::current_path(previous);
    EXPECT_EQ(OpenedBytes(TempPath("parts/a.tlv")), SaveParameters());
}

TEST(FindPathNoCase, EachComponentMatchedInItsFolder) {
    char pattern[] = "/tmp/korvel_paths_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    fs::create_directories(root + "/Parts/New");
    fs::create_directories(root + "/Фрагменты");
    std::ofstream(root + "/Parts/New/A.tlv") << "a";
    std::ofstream(root + "/Фрагменты/Карты.tlv") << "b";
    // Each part of a path takes the spelling found on disk, up to the first that does not exist;
    // from there the text stays as given, as in "Parts/missing/a.tlv". Doubled and trailing
    // slashes vanish, while "." and ".." are kept.
    const struct {
        std::string path;
        std::string found;
    } rows[] = {
        {root + "/parts\\new\\a.TLV", root + "/Parts/New/A.tlv"},
        {root + "/ФРАГМЕНТЫ/карты.TLV", root + "/Фрагменты/Карты.tlv"},
        {root + "/parts/missing/a.tlv", root + "/Parts/missing/a.tlv"},
        {root + "//parts//NEW/", root + "/Parts/New"},
        {root + "/Parts/New/../new/./a.tlv", root + "/Parts/New/../New/./A.tlv"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.found, FindPathNoCase(row.path)) << row.path;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    EXPECT_EQ("Parts/New/A.tlv", FindPathNoCase("PARTS\\new\\a.tlv"));
    // The first two characters, the leading "./", are cut off before the comparison.
    EXPECT_EQ("Parts/New/A.tlv", FindPathNoCase("./PARTS/new/a.tlv").substr(2));
    fs::current_path(previous);
    fs::remove_all(root);
}

TEST(AppendWholeFile, StopsAtTheLimit) {
    char pattern[] = "/tmp/korvel_append_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::ofstream(root + "/five") << "12345";
    std::ofstream(root + "/six") << "abcdef";
    MemoryStream stream;
    // The limit is for the stream as a whole, not for one file: 5 and 6 bytes make exactly 11,
    // which is still allowed.
    AppendWholeFile(root + "/five", stream, 11);
    AppendWholeFile(root + "/six", stream, 11);
    EXPECT_EQ("12345abcdef", std::string(stream.Bytes().begin(), stream.Bytes().end()));
    EXPECT_EQ(11u, stream.Position());
    try {
        // The file has only 5 bytes, but with the 11 already there the stream would hold 16, one
        // more than the 15 allowed.
        AppendWholeFile(root + "/five", stream, 15);
        ADD_FAILURE() << "no error";
    } catch (const EPlainException& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("'" + root + "/five'"));
    }
    MemoryStream empty;
    EXPECT_THROW(AppendWholeFile(root + "/missing", empty), EPlainException);
    fs::remove_all(root);
}

}  // namespace
