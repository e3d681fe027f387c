// The main window on the offscreen platform: start-up order, the save question on closing
// (also while a device command runs), SETTINGS.INI across a run, the speed and port menus, the
// busy state, the expert-mode gesture and commands that are not part of this build.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include "core/xml_param_file.h"
#include "editor/form/main_window_shell.h"
#include "editor/form/progress_texts.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tree_model.h"
#include "editor/tests/support/model_fixture.h"
#include "terminal/message_pump.h"

namespace {

namespace fs = std::filesystem;
using TCall = TScriptedUi::TCallKind;

// Per-user data root, read from the environment on each call; the start-up test looks for its
// applications subfolder.
std::string DataHome() {
    return std::getenv("XDG_DATA_HOME");
}

TEST(MainWindowStartup, WithoutDescriptionTheCommandLineIsNotObeyed) {
    TAppDirectoryFiles files;
    // Leaves the parameter description out of the application directory, which is the one
    // condition this test changes.
    files.description = false;
    TWindowFixture f(files);
    // Entries left by an earlier window would satisfy the exists checks below, so they go before
    // this window is built.
    fs::remove_all(DataHome() + "/applications");
    // The scripted answer is queued before the window is shown, because the error box comes up
    // during start-up with nobody there to press OK.
    f.ui.AnswerMessage(TDialogResult::Ok);
    TAppDirectory other;
    // The file names go in through the constructor's options, so the test builds its own window
    // and does not call the fixture's Start().
    f.window = std::make_unique<TKorvelMainWindow>(f.dir.Options({other.File("sample.tlv")}));
    f.window->show();
    // Part of start-up runs from the event loop; the wait lets it finish, and the assert on
    // FormShown() stops the test here if it has not.
    QTest::qWait(20);
    ASSERT_TRUE(f.window->FormShown());
    // The association and the resource come before the description.
    EXPECT_TRUE(fs::exists(DataHome() + "/applications/korvel-tlv_Document.desktop"));
    EXPECT_TRUE(fs::exists(DataHome() + "/applications/korvel-tlt_Document.desktop"));
    EXPECT_GT(f.Form().ResourceBytes.Size(), 0u);
    const auto messages = f.ui.CallsOf(TCall::Message);
    // Exactly one box: the file named on the command line is neither opened nor reported a second
    // time.
    ASSERT_EQ(1u, messages.size());
    // A find result of 0 means the message begins with this text; what follows it is left open.
    EXPECT_EQ(0u, messages[0].text.find("Ошибка открытия файла описания параметров"));
    EXPECT_EQ(TDocumentMode::None, f.Form().DocumentMode);
    EXPECT_EQ(nullptr, f.Form().vstTagTree.GetFirst());
    EXPECT_EQ("Настройка терминалов", f.window->windowTitle());
    EXPECT_TRUE(f.window->isVisible());
    // Outside expert mode the tab bar is hidden, so the data page has to be the current one
    // without the user choosing it.
    EXPECT_FALSE(f.window->PageControl1->tabBar()->isVisible());
    EXPECT_EQ(f.window->tsData, f.window->PageControl1->currentWidget());
}

TEST(MainWindowStartup, OpensTheFileOfTheCommandLine) {
    TWindowFixture f;
    f.window = std::make_unique<TKorvelMainWindow>(f.dir.Options({f.dir.File("sample.tlv")}));
    f.window->show();
    QTest::qWait(20);
    EXPECT_EQ(TDocumentMode::Parameters, f.Form().DocumentMode);
    EXPECT_EQ(1, f.Form().StructureLoaded);
    EXPECT_NE(nullptr, f.Form().vstTagTree.GetFirst());
    EXPECT_EQ(QString::fromStdString("Настройка терминалов - [" + f.dir.File("sample.tlv") + "]"),
              f.window->windowTitle());
    EXPECT_EQ(0, f.window->ExitCode());
    // Opening from the command line asks nothing and reports nothing; a single recorded dialog
    // call would fail here.
    EXPECT_TRUE(f.ui.Calls().empty());
    EXPECT_EQ("Порт: COM 1", f.window->COM11->text().toStdString());
    EXPECT_FALSE(f.window->lbAction->isVisible());
    EXPECT_EQ(f.window->vstTagTree->model()->rowCount(QModelIndex()), 4);
    // Centred on the screen.
    const QPoint centre = f.window->screen()->availableGeometry().center();
    // QRect::center() works in whole pixels, so rounding may shift the result. A total distance of
    // 1 accepts one pixel off in x or in y, but not in both.
    EXPECT_LE((f.window->frameGeometry().center() - centre).manhattanLength(), 1);
}

// A damaged XML parameter file given on the command line: the error box names the reason, and
// a damaged binary file is reported in a box with its offset, the document then untitled.
TEST(MainWindowStartup, ErrorBoxesNameTheReason) {
    // One row per damaged file: its name, its content, a fragment the error box must contain and
    // whether the document ends up untitled. Empty content means the file is cut from the sample
    // instead.
    struct {
        const char* file;
        std::string content;
        std::string box;
        bool untitled;
    } rows[] = {
        {"hex.xml",
         std::string("<") + kXmlRootName +
             " version=\"0.5\"><tag id=\"DF8102\"><value>ZZ</value></tag></" + kXmlRootName + ">",
         "Файл xml поврежден\ninvalid hex data 'ZZ'", false},
        {"cut.tlv", "", "' поврежден: со смещения ", true},
    };
    // Each row gets a fresh fixture, so the recorded calls and the document state of one row
    // cannot leak into the next.
    for (const auto& row : rows) {
        TWindowFixture f;
        std::string content = row.content;
        if (content.empty()) {
            // The first 150 bytes of the sample make a file that starts correctly and breaks off
            // in the middle.
            content = f.dir.Read("sample.tlv").substr(0, 150);
        }
        f.dir.Write(row.file, content);
        f.window = std::make_unique<TKorvelMainWindow>(f.dir.Options({f.dir.File(row.file)}));
        f.ui.AnswerMessage(TDialogResult::Ok);
        f.window->show();
        // Waits for the box itself and not for a fixed time. The assert ends the test if no dialog
        // call is recorded, so messages[0] is not read from an empty list.
        ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.ui.Calls().empty(); })) << row.file;
        const auto messages = f.ui.CallsOf(TCall::Message);
        ASSERT_EQ(1u, messages.size()) << row.file;
        // A search anywhere in the text, because the box for the cut file also carries its name:
        // the fragment starts at the closing quote after it.
        EXPECT_NE(std::string::npos, messages[0].text.find(row.box)) << messages[0].text;
        EXPECT_EQ(row.untitled, f.Form().DocumentUntitled) << row.file;
    }
}

// The caption is the editor's own: no application display name that the platform would append.
TEST(MainWindowLook, CaptionIsTheEditorsAlone) {
    TWindowFixture f({}, {});
    f.window = std::make_unique<TKorvelMainWindow>(f.dir.Options({f.dir.File("sample.tlv")}));
    f.window->show();
    // The bracket appears in the title once a document is named, so it serves as the sign that the
    // file has been opened.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.window->windowTitle().contains('['); }));
    EXPECT_EQ(QString::fromStdString("Настройка терминалов - [" + f.dir.File("sample.tlv") + "]"),
              f.window->windowTitle());
    // Qt returns the application name when no display name is set, so equality means that no
    // separate display name exists.
    EXPECT_EQ(QCoreApplication::applicationName(), QGuiApplication::applicationDisplayName());
}

// The window opens wide enough for its whole tool bar beside any progress text, the tree shows
// without a horizontal scroll bar, and showing the progress does not move the tree. Hidden, the
// label leaves its width to the tool bar, whatever text it showed last.
TEST(MainWindowLook, ToolBarFitsAndProgressKeepsTheTreeInPlace) {
    TWindowFixture f;
    f.Start();
    // Pending layout and show events must run first, otherwise the widths and geometries read
    // below would not be final.
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<std::string>{}, ToolBarOverflow(*f.window));
    // expandedTo() takes the larger of each dimension, so the result equals the screen only if the
    // window fits in both. With a 1920x1040 screen, a 1300x700 window gives 1920x1040 and passes;
    // a 2000x700 one gives 2000x1040 and fails.
    EXPECT_TRUE(f.window->screen()->availableGeometry().size().expandedTo(f.window->size()) ==
                f.window->screen()->availableGeometry().size());
    EXPECT_FALSE(f.window->vstTagTree->horizontalScrollBar()->isVisible());
    auto* toolBar = f.window->findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(nullptr, toolBar);
    const int toolBarWidth = toolBar->width();
    // Taken before any progress is shown; every text is compared with this one geometry, so small
    // shifts cannot add up unnoticed over the loop.
    const QRect before = f.window->vstTagTree->geometry();
    for (const char* text : kProgressTexts) {
        SCOPED_TRACE(text);
        f.window->ShowProgress(text);
        f.window->SetProgress(40);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.window->CGauge->isVisible());
        EXPECT_EQ(40, f.window->CGauge->value());
        EXPECT_EQ(std::vector<std::string>{}, ToolBarOverflow(*f.window));
        // A label narrower than its size hint would cut the text off, even though the tool bar
        // beside it still fits.
        EXPECT_GE(f.window->lbAction->width(), f.window->lbAction->sizeHint().width());
        EXPECT_EQ(before, f.window->vstTagTree->geometry());
        f.window->HideProgress();
        QCoreApplication::processEvents();
        EXPECT_EQ(before, f.window->vstTagTree->geometry());
        EXPECT_EQ(std::vector<std::string>{}, ToolBarOverflow(*f.window));
        // Checked after each text, long or short: a hidden label that kept the width of its last
        // text would leave the tool bar narrower here.
        EXPECT_EQ(toolBarWidth, toolBar->width());
    }
}

// A started window with the sample opened and changed.
class MainWindowClose : public ::testing::Test {
  protected:
    // Order matters: the file is opened and its bytes are read before it is removed. With the file
    // gone from disk, its presence later proves that closing has written it.
    void SetUp() override {
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
        f.Form().odFile.fileName = f.dir.File("sample.tlv");
        original = f.dir.Read("sample.tlv");
        // Only the flag is set, the data stay as loaded, which is why a save can be compared with
        // the original byte for byte.
        f.Form().DocumentModified = true;
        fs::remove(f.dir.File("sample.tlv"));
    }
    // True only after a save, since SetUp() removed the file.
    bool Saved() const { return fs::exists(f.dir.File("sample.tlv")); }

    TWindowFixture f;
    // Content of the sample as it was before SetUp() removed it.
    std::string original;
};

TEST_F(MainWindowClose, CancelKeepsTheWindowOpen) {
    f.ui.AnswerMessage(TDialogResult::Cancel);
    // QWidget::close() returns false when the close event is refused, which is how the Cancel
    // answer shows here.
    EXPECT_FALSE(f.window->close());
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_FALSE(Saved());
    EXPECT_EQ("Данные были изменены!\nСохранить изменения?",
              f.ui.CallsOf(TCall::Message).at(0).text);
}

TEST_F(MainWindowClose, NoClosesWithoutSaving) {
    f.ui.AnswerMessage(TDialogResult::No);
    EXPECT_TRUE(f.window->close());
    EXPECT_FALSE(Saved());
}

TEST_F(MainWindowClose, YesSavesThenCloses) {
    f.ui.AnswerMessage(TDialogResult::Yes);
    EXPECT_TRUE(f.window->close());
    EXPECT_EQ(original, f.dir.Read("sample.tlv"));
}

// The menu command has to go through the same question as the window's close button: one box, and
// Cancel leaves the window open.
TEST_F(MainWindowClose, ExitActionAsksToo) {
    f.ui.AnswerMessage(TDialogResult::Cancel);
    f.window->Action(TActionId::Exit)->trigger();
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_EQ(1u, f.ui.CallsOf(TCall::Message).size());
}

TEST_F(MainWindowClose, FailedRememberedSaveStillLetsTheWindowClose) {
    // With the answer already set to Yes, closing goes straight to the save without asking, so the
    // only box of the first close is the failure report.
    f.Form().ModalResult = TSaveAnswer::Yes;
    // The parent directory does not exist, so the save must fail.
    f.Form().odFile.fileName = f.dir.File("no-such-dir/sample.tlv");
    // The failed save is reported and the window stays open...
    f.ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_FALSE(f.window->close());
    EXPECT_TRUE(f.window->isVisible());
    // ...and the next close asks again instead of failing for ever.
    f.ui.AnswerMessage(TDialogResult::No);
    EXPECT_TRUE(f.window->close());
    // Both scripted answers were used: OK by the failure report and No by the question. Had the
    // remembered Yes survived the failure, the second close would have tried the save again.
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
}

TEST_F(MainWindowClose, CloseWhileBusyWaitsForTheCommand) {
    // Stands in for a running device command; no real exchange is needed to lock the window.
    f.Form().SetBusy(1);
    EXPECT_FALSE(f.window->close());
    QTest::qWait(10);
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_TRUE(f.ui.Calls().empty());  // no question in the middle of the exchange
    // Queued only after the check that nothing was asked while busy. The refused close is
    // remembered, so ending the busy state brings up the question and closes the window without a
    // second close().
    f.ui.AnswerMessage(TDialogResult::Yes);
    f.Form().SetBusy(0);
    // The postponed close goes through the event loop, which has to run before its result can be
    // seen.
    QTest::qWait(10);
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_TRUE(Saved());
}

TEST(MainWindowSettings, KeptByteForByteAcrossARun) {
    TWindowFixture f;
    // Details that a rewrite from parsed values would lose: a comment, spaces around one equals
    // sign but not the other, and a blank line. The high bytes are not valid UTF-8 (0xC2 must not
    // be followed by 0xEE), so passing them through a UTF-8 conversion would change them too.
    const std::string text =
        "; настройки\r\n[General]\r\nComPort = 3\r\nSpeed=9600\r\n\r\n[WIZARD]\r\n"
        "QUESTION=\xC2\xEE\xEF\xF0\xEE\xF1\r\n[Models]\r\nModel1=\xCC\xEE\xE4\xE5\xEB\xFC\r\n";
    // Written before Start(), because the settings are read during start-up.
    f.dir.Write("SETTINGS.INI", text);
    f.Start();
    // "ComPort = 3" is read as 3, so the spaces around the equals sign do not count.
    EXPECT_EQ(3, ComPortNumber);
    EXPECT_TRUE(f.window->miSpeed9600->isChecked());
    EXPECT_FALSE(f.window->miSpeed115200->isChecked());
    EXPECT_EQ(9600, GetBaudRate());
    EXPECT_TRUE(f.window->close());
    EXPECT_EQ(text, f.dir.Read("SETTINGS.INI"));
}

TEST(MainWindowSettings, MissingFileIsCreated) {
    TAppDirectoryFiles files;
    files.settings = false;
    TWindowFixture f(files);
    f.Start();
    EXPECT_FALSE(f.window->miSpeed9600->isChecked());
    // With no stored speed, 115200 is the ticked one.
    EXPECT_TRUE(f.window->miSpeed115200->isChecked());
    // Gives the settings a value to store, so that the file created by the close has something to
    // be recognised by.
    f.window->miSpeed9600->trigger();
    EXPECT_TRUE(f.window->close());
    EXPECT_NE(std::string::npos, f.dir.Read("SETTINGS.INI").find("Speed=9600"));
}

TEST(MainWindowSettings, WhatAnotherProgramWroteMeanwhileStays) {
    TWindowFixture f;
    f.dir.Write("SETTINGS.INI", "[General]\r\nComPort=3\r\n");
    f.Start();
    {
        // Append and binary mode: the section lands after what the editor has already read, and
        // the line ends reach the disk as written.
        std::ofstream out(f.dir.File("SETTINGS.INI"), std::ios::binary | std::ios::app);
        out << "[Terbanks]\r\nTB38=Северный\r\n";
    }
    f.ui.AnswerInput("7");
    f.window->COM11->trigger();
    EXPECT_TRUE(f.window->close());
    // Only the ComPort value differs, 3 before and 7 now. Writing back just the copy read at start
    // would have dropped the [Terbanks] section.
    EXPECT_EQ("[General]\r\nComPort=7\r\n[Terbanks]\r\nTB38=Северный\r\n",
              f.dir.Read("SETTINGS.INI"));
}

TEST(MainWindowSettings, AFileWithNulBytesIsToldOnceAndKept) {
    TWindowFixture f;
    // The length is given because construction from a plain literal would stop at the first NUL.
    // The two text lines take 11 bytes each with their line ends, and the four NULs make 26.
    const std::string bytes("[General]\r\nComPort=3\r\n\0\0\0\0", 26);
    f.dir.Write("SETTINGS.INI", bytes);
    f.ui.AnswerMessage(TDialogResult::Ok);
    f.Start();
    // The file says 3, but the port stays at 1: nothing is taken from a file with NUL bytes.
    EXPECT_EQ(1, ComPortNumber);
    // A changed setting would normally be written on closing; here the file must keep its bytes
    // all the same.
    f.window->miSpeed9600->trigger();
    EXPECT_TRUE(f.window->close());
    EXPECT_EQ(bytes, f.dir.Read("SETTINGS.INI"));
    const auto messages = f.ui.CallsOf(TCall::Message);
    // One message for the whole run: reported at start, not repeated on closing.
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].text.find("нулевые байты"));
}

TEST(MainWindowSettings, FailedWriteShowsAMessageAndKeepsTheOldFile) {
    TWindowFixture f;
    f.Start();
    const std::string before = f.dir.Read("SETTINGS.INI");
    // Without a changed setting the close might have nothing to write and so nothing to fail at.
    f.window->miSpeed9600->trigger();
    // A file that cannot be replaced: a directory stands where its temporary file would go.
    fs::create_directories(f.dir.File("gone"));
    // Only "gone" was created, not "gone/missing", so the new path has no directory to be written
    // into.
    f.Form().SettingsPath = f.dir.File("gone/missing/SETTINGS.INI");
    f.ui.AnswerMessage(TDialogResult::Ok);
    // A failed settings write is reported but does not hold the window open, unlike a failed save
    // of the document.
    EXPECT_TRUE(f.window->close());
    EXPECT_EQ(before, f.dir.Read("SETTINGS.INI"));
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].text.find("Не удалось записать файл настроек"));
}

TEST(MainWindowMenus, SpeedItemsTickEachOther) {
    TWindowFixture f;
    f.Start();
    f.window->miSpeed9600->trigger();
    EXPECT_TRUE(f.window->miSpeed9600->isChecked());
    EXPECT_FALSE(f.window->miSpeed115200->isChecked());
    EXPECT_EQ(9600, GetBaudRate());
    f.window->miSpeed9600->trigger();  // the ticked item unticks itself
    EXPECT_FALSE(f.window->miSpeed9600->isChecked());
    EXPECT_TRUE(f.window->miSpeed115200->isChecked());
    // The default speed is stored explicitly as well, not expressed by removing the key.
    EXPECT_EQ("115200", f.Form().Settings.ReadString("General", "Speed", ""));
    EXPECT_EQ(115200, GetBaudRate());
}

TEST(MainWindowMenus, PortBoxChangesTheCaption) {
    TWindowFixture f;
    f.Start();
    f.ui.AnswerInput("12");
    f.window->COM11->trigger();
    EXPECT_EQ("Порт: COM 12", f.window->COM11->text().toStdString());
    EXPECT_EQ(12, f.Form().Settings.ReadInteger("General", "ComPort", 0));
    // 999 is refused: the message takes the OK, and the caption keeps port 12. The count of two
    // input boxes below shows that a refused number does not open the box again.
    f.ui.AnswerInput("999").AnswerMessage(TDialogResult::Ok);
    f.window->COM11->trigger();
    EXPECT_EQ("Порт: COM 12", f.window->COM11->text().toStdString());
    EXPECT_EQ(2u, f.ui.CallsOf(TCall::Input).size());
}

TEST(MainWindowMenus, ShowTagsIsStoredAndFollowsTheCheckBox) {
    TWindowFixture f;
    f.Start();
    // The setting has two controls, the check box and the action. Each is operated once, and the
    // other must follow, with the stored value going to "1" and back to "0".
    f.window->ShowTagsBox->click();
    EXPECT_TRUE(f.Form().ShowTags);
    EXPECT_TRUE(f.window->Action(TActionId::ShowTags)->isChecked());
    EXPECT_EQ("1", f.Form().Settings.ReadString("General", "ShowTags", ""));
    f.window->Action(TActionId::ShowTags)->trigger();
    EXPECT_FALSE(f.window->ShowTagsBox->isChecked());
    EXPECT_EQ("0", f.Form().Settings.ReadString("General", "ShowTags", ""));
}

TEST(MainWindowBusy, LocksEverythingButExitAndTags) {
    TWindowFixture f;
    f.Start();
    f.Form().SetBusy(1);
    EXPECT_FALSE(f.window->ParametersMenu->menuAction()->isEnabled());
    EXPECT_FALSE(f.window->ServiceMenu->menuAction()->isEnabled());
    // Runs over the whole action table, so a newly added action is expected to be locked while
    // busy unless it is named in the exception below.
    for (const TActionInfo& info : kActions) {
        const bool open = info.id == TActionId::Exit || info.id == TActionId::ShowTags;
        EXPECT_EQ(open, f.window->Action(info.id)->isEnabled()) << info.name;
    }
    // The tag display works while busy.
    f.window->Action(TActionId::ShowTags)->trigger();
    EXPECT_TRUE(f.Form().ShowTags);
    f.Form().SetBusy(0);
    EXPECT_TRUE(f.window->ParametersMenu->menuAction()->isEnabled());
    EXPECT_TRUE(f.window->Action(TActionId::FileOpen)->isEnabled());
}

TEST(MainWindowActions, ADisabledCommandNeverRuns) {
    TWindowFixture f;
    f.Start();
    // No data: Save is disabled. A stale enabled state (a shortcut between two idle updates)
    // must not run it.
    QAction* save = f.window->Action(TActionId::FileSave);
    save->setEnabled(true);
    save->trigger();
    QTest::keyClick(f.window.get(), Qt::Key_F2);
    EXPECT_TRUE(f.ui.Calls().empty());
    // The refused run also puts the action's enabled state right again.
    EXPECT_FALSE(save->isEnabled());
    // A mode action that was stale-enabled does not stay ticked either.
    QAction* selection = f.window->Action(TActionId::FilterLoad);
    selection->setEnabled(true);
    selection->trigger();
    // Qt flips the tick of a checkable action before it emits triggered, so refusing the command
    // has to take the tick back as well.
    EXPECT_FALSE(selection->isChecked());
    EXPECT_FALSE(f.Form().SelectionMode);
    EXPECT_TRUE(f.ui.Calls().empty());
}

TEST(MainWindowActions, ShortcutsOfTheList) {
    TWindowFixture f;
    f.Start();
    const QList<QKeySequence> tags = f.window->Action(TActionId::ShowTags)->shortcuts();
    // The size is asserted first because tags[0] and tags[1] are read next. The Latin key comes
    // first and the Cyrillic one second; they look alike but are different characters.
    ASSERT_EQ(2, tags.size());
    EXPECT_EQ(QKeySequence("Alt+T"), tags[0]);
    EXPECT_EQ(QKeySequence(QString::fromUtf8("Alt+Т")), tags[1]);
    EXPECT_EQ(QKeySequence(Qt::SHIFT | Qt::Key_Insert),
              f.window->Action(TActionId::ItemNewChild)->shortcut());
    EXPECT_EQ("Считать параметры из терминала",
              f.window->Action(TActionId::LoadFromTerm)->statusTip().toStdString());
}

// The tag display answers its Latin key and, under a Russian layout, its Cyrillic one; Alt+B and
// Alt+В are different keys, so neither shortcut is ambiguous.
TEST(MainWindowActions, LatinAndCyrillicShortcutsBothWork) {
    TWindowFixture f;
    f.Start();
    // Qt matches window shortcuts only in the active window, so without this the key presses would
    // do nothing.
    QApplication::setActiveWindow(f.window.get());
    f.window->activateWindow();
    QTest::keyClick(f.window.get(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(f.Form().ShowTags);
    // Qt has no named key for Cyrillic letters; their key code is the Unicode value, here U+0422,
    // hence the cast. This second press switches the tags off again, which shows that both keys
    // reach the same action.
    QTest::sendKeyEvent(QTest::Click, f.window.get(), static_cast<Qt::Key>(0x0422),
                        QString::fromUtf8("Т"), Qt::AltModifier);
    EXPECT_FALSE(f.Form().ShowTags);
    EXPECT_EQ("0", f.Form().Settings.ReadString("General", "ShowTags", ""));
}

// One mouse and keyboard combination, with whether it should switch expert mode.
struct TGestureRow {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers keys;
    bool toggles;
};

class ExpertGesture : public ::testing::TestWithParam<TGestureRow> {};

TEST_P(ExpertGesture, RightDoubleClickWithCtrlAndShift) {
    TWindowFixture f;
    f.Start();
    const Qt::KeyboardModifiers keys = GetParam().keys;
    // The panel gets the held keys from this replaceable function. The clicks below carry no
    // modifier of their own, so the outcome depends on what it returns.
    f.window->TreeControlsPanel->keyState = [keys] { return keys; };
    QTest::mouseDClick(f.window->TreeControlsPanel, GetParam().button, Qt::NoModifier,
                       QPoint(10, f.window->TreeControlsPanel->height() - 10));
    // ExpertMode is a number, 0 or 1, and the tab bar has to change together with it.
    EXPECT_EQ(GetParam().toggles ? 1 : 0, f.Form().ExpertMode);
    EXPECT_EQ(GetParam().toggles, f.window->PageControl1->tabBar()->isVisible());
    // The same gesture leads back, so a matching row is clicked twice: 0 to 1, then 1 to 0.
    if (GetParam().toggles) {
        QTest::mouseDClick(f.window->TreeControlsPanel, GetParam().button, Qt::NoModifier,
                           QPoint(10, f.window->TreeControlsPanel->height() - 10));
        EXPECT_EQ(0, f.Form().ExpertMode);
        EXPECT_FALSE(f.window->PageControl1->tabBar()->isVisible());
    }
}

// The Alt row shows that extra keys do no harm: Ctrl and Shift must be among those held, not be
// the only ones. The other rows each lack one part of the gesture.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpertGesture,
    ::testing::Values(TGestureRow{"RightCtrlShift", Qt::RightButton,
                                  Qt::ControlModifier | Qt::ShiftModifier, true},
                      TGestureRow{"RightCtrlShiftAlt", Qt::RightButton,
                                  Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true},
                      TGestureRow{"RightCtrlOnly", Qt::RightButton, Qt::ControlModifier, false},
                      TGestureRow{"RightShiftOnly", Qt::RightButton, Qt::ShiftModifier, false},
                      TGestureRow{"LeftCtrlShift", Qt::LeftButton,
                                  Qt::ControlModifier | Qt::ShiftModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowExpert, DisableEditItemsGreyOnlyOutsideExpertMode) {
    TWindowFixture f({}, {});
    f.Start();
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    QAbstractItemModel* model = f.window->vstTagTree->model();
    // "Контрольное значение ключа" of the first group has DISABLE EDIT.
    const QModelIndex group = model->index(0, 0, QModelIndex());
    QModelIndex locked;
    // The row is found by its shown text, so the test does not depend on its position in the
    // group.
    for (int row = 0; row < model->rowCount(group); ++row) {
        if (model->index(row, 0, group).data().toString() == "Контрольное значение ключа") {
            locked = model->index(row, 0, group);
        }
    }
    ASSERT_TRUE(locked.isValid());
    EXPECT_EQ(QColor(128, 128, 128), locked.data(Qt::ForegroundRole).value<QBrush>().color());
    // An invalid value leaves the colour to the view's default; the first item of the same group
    // shows that the grey is per item.
    EXPECT_FALSE(model->index(0, 0, group).data(Qt::ForegroundRole).isValid());
    f.window->SetExpertMode(true);
    // The same index is asked again without a reload in between, so the colour follows the mode at
    // the time of the query.
    EXPECT_FALSE(locked.data(Qt::ForegroundRole).isValid());
}

TEST(MainWindowTree, EnterEditsThenTogglesExpansion) {
    TWindowFixture f;
    f.Start();
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    QAbstractItemModel* model = f.window->vstTagTree->model();
    ASSERT_EQ(4, model->rowCount(QModelIndex()));
    TTreeNode* first = f.Form().vstTagTree.GetFirst();
    // Enter runs the edit command (disabled on a group, so nothing) and then opens the group.
    const QModelIndex group = model->index(0, 0, QModelIndex());
    // Starts from a known state, so that the first Enter can only open the group.
    f.window->vstTagTree->collapseAll();
    f.window->vstTagTree->setCurrentIndex(group);
    // Choosing a row in the view moves the tree's own focus too, which tells the edit command what
    // it acts on.
    EXPECT_EQ(first, f.Form().vstTagTree.FocusedNode());
    QTest::keyClick(f.window->vstTagTree, Qt::Key_Return);
    EXPECT_TRUE(f.window->vstTagTree->isExpanded(group));
    EXPECT_TRUE(first->Expanded());
    EXPECT_TRUE(f.ui.Calls().empty());
    QTest::keyClick(f.window->vstTagTree, Qt::Key_Enter);
    EXPECT_FALSE(f.window->vstTagTree->isExpanded(group));
    // On a value the edit command runs and opens the value editor through the window.
    f.window->vstTagTree->setCurrentIndex(model->index(0, 0, group));
    QString shown;
    // Scheduled before the key press because the dialog is modal: keyClick() returns only after it
    // closes, and the timer fires inside the dialog's own loop. If no dialog opens, the name stays
    // empty and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->objectName();
            dialog->reject();
        }
    });
    QTest::keyClick(f.window->vstTagTree, Qt::Key_Return);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(f.ui.Calls().empty());
}

TEST(MainWindowTree, HiddenNodesAreLeftOut) {
    TWindowFixture f;
    f.Start();
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    TTreeNode* first = f.Form().vstTagTree.GetFirst();
    f.Form().vstTagTree.SetVisible(first, false);
    TTreeModel* model = static_cast<TTreeModel*>(f.window->vstTagTree->model());
    // The visibility is changed in the tree itself, and the test then has the model rebuild its
    // rows from it.
    model->Reload();
    // Four groups less the hidden one; the rows close up, so the former second group is now row 0.
    EXPECT_EQ(3, model->rowCount(QModelIndex()));
    EXPECT_FALSE(model->IndexOf(first).isValid());
    EXPECT_EQ("Карты", model->index(0, 0, QModelIndex()).data().toString());
}

// After a reload the view shows the tree's own expansion, below collapsed rows too, and its
// focus; a hidden group stays out whatever its state.
TEST(MainWindowTree, AReloadShowsTheTreesExpansionAndFocus) {
    TWindowFixture f;
    f.Start();
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    TNodeTree& tree = f.Form().vstTagTree;
    TTreeNode* terminal = tree.Root()->Child(0);
    TTreeNode* cards = tree.Root()->Child(1);
    TTreeNode* keys = tree.Root()->Child(2);
    TTreeNode* record = cards->FirstChild();
    // The record needs children of its own, otherwise its expansion could not be seen.
    ASSERT_TRUE(record != nullptr && record->HasChildren());
    tree.SetExpanded(terminal, true);
    // The group is collapsed while the record inside it is expanded: the view must keep the inner
    // state although the row is not showing.
    tree.SetExpanded(cards, false);
    tree.SetExpanded(record, true);
    // Expanded and then hidden, so the expansion to be restored belongs to a node that has no
    // index in the model.
    tree.SetExpanded(keys, true);
    tree.SetVisible(keys, false);
    tree.SetFocusedNode(terminal->Child(1));
    auto* model = static_cast<TTreeModel*>(f.window->vstTagTree->model());
    TDataTreeView* view = f.window->vstTagTree;
    model->Reload();
    EXPECT_TRUE(view->isExpanded(model->IndexOf(terminal)));
    EXPECT_FALSE(view->isExpanded(model->IndexOf(cards)));
    EXPECT_TRUE(view->isExpanded(model->IndexOf(record)));
    EXPECT_FALSE(model->IndexOf(keys).isValid());
    EXPECT_EQ(terminal->Child(1), model->NodeAt(view->currentIndex()));
    // Opened, the group shows the record open.
    view->expand(model->IndexOf(cards));
    // Lets the view finish laying out the opened rows before their rectangles are asked for.
    QCoreApplication::processEvents();
    // A row has a rectangle only when all its parents are open, so this proves that the record
    // came up already expanded.
    EXPECT_TRUE(view->visualRect(model->IndexOf(record->FirstChild())).isValid());
}

TEST(MessagePump, RunsPendingEventsUnlessSuppressed) {
    TestApplication();  // registers the pump
    int fired = 0;
    // A zero timer fires on the next pass of the event loop, which makes the counter show whether
    // pending events were run.
    QTimer::singleShot(0, [&fired] { ++fired; });
    SuppressMessagePump = 1;
    ProcessPendingMessages();
    EXPECT_EQ(0, fired);
    // The flag is global, so it is cleared here for the second half and for later tests as well.
    // The suppressed timer is still pending and fires once: 0 before, 1 after.
    SuppressMessagePump = 0;
    ProcessPendingMessages();
    EXPECT_EQ(1, fired);
}

}  // namespace
