// The error dialog, the about box and the application-wide error display, offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "core/version_info.h"
#include "editor/model/app_exception.h"
#include "editor/qt/about_dialog.h"
#include "editor/qt/application.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/qt_ui_services.h"
#include "editor/qt/run_mode.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/model/silent_abort.h"
#include "terminal/connector.h"
#include "terminal/terminal_link_error.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// The memo is left empty, so show() has no details to offer: the button is both disabled and
// hidden and the dialog takes its short height. The last check pins the constant itself at 170, so
// a changed constant fails here even while the dialog still agrees with it.
TEST(ErrorDialog, WithoutHintNoDetailsButton) {
    TestApplication();
    TErrorForm dialog;
    dialog.ErrorTextLabel->setText("Ошибка");
    dialog.show();
    EXPECT_EQ("Ошибка", dialog.windowTitle());
    EXPECT_FALSE(dialog.DescrBtn->isEnabled());
    EXPECT_FALSE(dialog.DescrBtn->isVisible());
    EXPECT_EQ(TErrorForm::kHeightWithoutDetails, dialog.height());
    EXPECT_EQ(170, TErrorForm::kHeightWithoutDetails);
}

// Text in the memo before show() is what brings the button up. One click goes from 170 to 300 and
// shows the memo, the second goes back to 170, and the button's caption and hint change with it.
TEST(ErrorDialog, DetailsToggleChangesTheHeight) {
    TestApplication();
    TErrorForm dialog;
    dialog.ErrorDescrMemo->setPlainText("Подсказка");
    dialog.show();
    EXPECT_TRUE(dialog.DescrBtn->isVisible());
    EXPECT_EQ("Подробности", dialog.DescrBtn->text());
    EXPECT_EQ("Показать подробности", dialog.DescrBtn->toolTip());
    EXPECT_EQ(170, dialog.height());
    // The tag is 0 while the details are folded; it is read before the first click.
    EXPECT_EQ(0, dialog.DescrBtnTag);
    QTest::mouseClick(dialog.DescrBtn, Qt::LeftButton);
    EXPECT_EQ("Скрыть", dialog.DescrBtn->text());
    EXPECT_EQ("Скрыть подробности", dialog.DescrBtn->toolTip());
    EXPECT_EQ(300, dialog.height());
    EXPECT_TRUE(dialog.ErrorDescrMemo->isVisible());
    QTest::mouseClick(dialog.DescrBtn, Qt::LeftButton);
    EXPECT_EQ("Подробности", dialog.DescrBtn->text());
    EXPECT_EQ(170, dialog.height());
}

// Each key becomes a test of its own with a fresh dialog, since a closed dialog could not show
// what the next key does.
class ErrorDialogKeys : public ::testing::TestWithParam<Qt::Key> {};

TEST_P(ErrorDialogKeys, CloseLikeOk) {
    TestApplication();
    TErrorForm dialog;
    dialog.ErrorDescrMemo->setPlainText("Подсказка");
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.ErrorDescrMemo->setFocus();
    // The key goes to the memo and not to the dialog: a text editor has its own use for Enter, and
    // the dialog must close all the same.
    QTest::keyClick(dialog.ErrorDescrMemo, GetParam());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TErrorForm::kResultCancel, dialog.result());
}

INSTANTIATE_TEST_SUITE_P(Keys, ErrorDialogKeys,
                         ::testing::Values(Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter));

TEST(ErrorDialog, OkButtonEndsWithCancel) {
    TestApplication();
    TErrorForm dialog;
    dialog.show();
    QTest::mouseClick(dialog.OkBtn, Qt::LeftButton);
    // The result is 2, which is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so the
    // caller must compare with the form's own constants.
    EXPECT_EQ(2, dialog.result());
    EXPECT_TRUE(dialog.OkBtn->font().bold());
}

TEST(AboutBox, TitleAndVersionLine) {
    TestApplication();
    TAboutForm about;
    about.show();
    EXPECT_EQ("О программе...", about.windowTitle());
    EXPECT_EQ("Настройка терминалов", about.Label1->text());
    VersionInfo version;
    // The expected label is built from this text, so a failed read ends the test here instead of
    // comparing with an empty version.
    ASSERT_TRUE(ReadVersionInfo(&version));
    EXPECT_EQ(QString::fromStdString("Версия " + version.text), about.Label3->text());
    EXPECT_TRUE(QRegularExpression("^Версия \\d+\\.\\d+\\.\\d+\\.\\d+$")
                    .match(about.Label3->text())
                    .hasMatch());
    // Escape ends this box with its Ok result, unlike the error dialog, where the same key gives
    // Cancel.
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(TAboutForm::kResultOk, about.result());
    EXPECT_FALSE(about.isVisible());
}

TEST(ErrorDisplay, CodedErrorFillsTheDialogFromTheResource) {
    TWindowFixture f;
    f.Start();
    QString label;
    QString memo;
    // ShowErrorDialog is a replaceable hook. This one copies the two texts and returns without
    // exec(), so no modal loop starts and nothing has to answer it.
    ShowErrorDialog = [&](TErrorForm& dialog) {
        label = dialog.ErrorTextLabel->text();
        memo = dialog.ErrorDescrMemo->toPlainText();
    };
    // RunGuarded catches what the action throws and reports it by returning false; the code 233
    // sends the error to the dialog and not to a message box.
    EXPECT_FALSE(RunGuarded([] { throw EAppException("Нет связи с терминалом", 233); }));
    // The capturing hook holds references to label and memo, which end with this test. A hook that
    // runs the dialog modally takes its place before the checks, so a later error cannot write
    // through them.
    ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    // The label is the thrown message, a blank line, then the resource text for the code: "Нет
    // связи с терминалом", an empty line, "Нет ответа от терминала." and "[Код ошибки: 233]". The
    // hint for the same code goes to the memo.
    EXPECT_EQ(QString::fromStdString("Нет связи с терминалом\n\n" + f.Form().GetErrorText(233)),
              label);
    EXPECT_EQ("Нет ответа от терминала.\n[Код ошибки: 233]", f.Form().GetErrorText(233));
    EXPECT_EQ(QString::fromStdString(f.Form().GetErrorHint(233)), memo);
    EXPECT_FALSE(memo.isEmpty());
    const auto beeps = f.ui.CallsOf(TCall::Beep);
    ASSERT_EQ(1u, beeps.size());
    EXPECT_EQ(TBeepKind::Error, beeps[0].beep);
}

TEST(ErrorDisplay, UncodedErrorsInAPlainBoxAndAbortsSilently) {
    TWindowFixture f;
    f.Start();
    // Three answers are queued for five guarded actions: the abort and the action that succeeds
    // must not ask for one.
    f.ui.AnswerMessage(TDialogResult::Ok)
        .AnswerMessage(TDialogResult::Ok)
        .AnswerMessage(TDialogResult::Ok);
    // Code 0 counts as no code, so this error takes the same path as a plain std::runtime_error.
    EXPECT_FALSE(RunGuarded([] { throw EAppException("Код ноль", 0); }));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("Простая ошибка"); }));
    // A port failure carries no code: its message alone, in the same box.
    EXPECT_FALSE(RunGuarded([] { throw ETerminalLinkError(kPortOpenErrorText); }));
    // An abort still returns false, so the caller knows the action did not finish, but it adds no
    // message. Only an action that returns normally gives true.
    EXPECT_FALSE(RunGuarded([] { Abort(); }));
    EXPECT_TRUE(RunGuarded([] {}));
    // The calls are recorded in the order of the throws, so exactly three entries also prove that
    // the abort left none.
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("Код ноль", messages[0].text);
    EXPECT_EQ(TMessageKind::Error, messages[0].messageKind);
    EXPECT_EQ("Простая ошибка", messages[1].text);
    EXPECT_EQ(kPortOpenErrorText, messages[2].text);
    EXPECT_EQ(TMessageKind::Error, messages[2].messageKind);
    // The beep belongs to the coded path; a plain box makes no separate Beep call.
    EXPECT_TRUE(f.ui.CallsOf(TCall::Beep).empty());
}

TEST(FileDialogFilters, TheEditorsTextsWithCaselessPatterns) {
    // The text is a run of label and pattern-list pairs parted by "|", and the patterns inside a
    // list are parted by ";". Four parts therefore give two filters.
    const std::vector<TNameFilter> filters =
        NameFiltersOf("Файлы параметров (*.tlv;*.R)|*.tlv;*.R??;*.R|Файлы XML (*.xml)|*.xml");
    ASSERT_EQ(2u, filters.size());
    EXPECT_EQ("Файлы параметров (*.tlv;*.R)", filters[0].label);
    EXPECT_EQ(QStringList({"*.[tT][lL][vV]", "*.[rR]??", "*.[rR]"}), filters[0].patterns);
    // The first pattern is also kept unrewritten, since "*.[tT][lL][vV]" could not serve as an
    // extension for a file name.
    EXPECT_EQ("*.tlv", filters[0].plainFirst);
    EXPECT_EQ("Файлы XML (*.xml)", filters[1].label);
    EXPECT_EQ(QStringList({"*.[xX][mM][lL]"}), filters[1].patterns);
    // The pattern matches as the dialog matches names: "*.R??" takes ".r01".
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression(CaselessPattern("*.R??")));
    // In "set.r01" the set takes "r" and the two question marks take "0" and "1". "set.tlv" has no
    // "r" after the dot and fails.
    EXPECT_TRUE(pattern.match("set.r01").hasMatch());
    EXPECT_TRUE(pattern.match("SET.R01").hasMatch());
    EXPECT_FALSE(pattern.match("set.tlv").hasMatch());
}

TEST(UnattendedAnswers, NeverAgreeToWhatWasAsked) {
    // No wins over Cancel when both are offered, Cancel is taken when there is no No, and Ok is
    // given only when it is the sole button.
    EXPECT_EQ(TDialogResult::No, UnattendedAnswer(kButtonsYesNoCancel));
    EXPECT_EQ(TDialogResult::No, UnattendedAnswer(kButtonsYesNo));
    EXPECT_EQ(TDialogResult::Ok, UnattendedAnswer(kButtonOk));
    // "Будут сохранены пустые данные. Продолжать?" is declined.
    EXPECT_EQ(TDialogResult::Cancel, UnattendedAnswer(kButtonsOkCancel));
    EXPECT_EQ(TDialogResult::Cancel, UnattendedAnswer(kButtonCancel));
}

// Answers the next modal dialog from the event loop, as a user would.
void WhenModal(std::function<void(QWidget*)> answer) {
    // Call this before the blocking call: the zero timer fires once an event loop runs, which is
    // normally the dialog's own. The answer is copied into the timer's lambda and so outlives this
    // function, but whatever it captures by reference must live until the dialog has closed.
    QTimer::singleShot(0, [answer] {
        // If the timer fires before the dialog is up, this polls for at least a second in all, 200
        // waits of 5 ms, with events processed meanwhile. After that the answer gets a null
        // pointer, which is why the callbacks check their argument.
        for (int i = 0; i < 200 && QApplication::activeModalWidget() == nullptr; ++i) {
            QTest::qWait(5);
        }
        answer(QApplication::activeModalWidget());
    });
}

TEST(QtUiServices, MessageBoxAnswersAndPlainText) {
    TestApplication();
    TQtUiServices ui;
    QString shown;
    WhenModal([&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(nullptr, box);
        shown = box->text();
        // The format is what keeps markup literal: text() returns "<b>" unchanged in either case,
        // but with automatic detection the box could draw the file name in bold and drop the tags.
        EXPECT_EQ(Qt::PlainText, box->textFormat());
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(TDialogResult::No, ui.MessageBox("<b>Файл</b>\nЗаменить?", TMessageKind::Confirmation,
                                               kButtonsYesNoCancel));
    EXPECT_EQ("<b>Файл</b>\nЗаменить?", shown);
}

// A window under a box is painted again as the box closes, before the caller goes on.
TEST(QtUiServices, TheWindowUnderABoxIsPaintedAsItCloses) {
    TestApplication();
    TQtUiServices ui;
    QWidget window;
    window.resize(300, 200);
    window.show();
    // The box takes the active window as its parent, which is checked below; without this line
    // there might be no window under it to repaint.
    QApplication::setActiveWindow(&window);
    // The first paints must be over before counting means anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct TPaints : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            // The base filter returns false, so the window still receives the events that are
            // counted here.
            return QObject::eventFilter(watched, event);
        }
        int count = 0;
    } paints;
    window.installEventFilter(&paints);
    int beforeAnswer = -1;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(&window, box->parentWidget());
        // The count is taken just before the click, so paints caused by the box opening are not
        // mistaken for the one wanted.
        beforeAnswer = paints.count;
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(TDialogResult::Yes, ui.MessageBox("Загрузить номер?", TMessageKind::Warning,
                                                kButtonsYesNo));
    // No events are processed between the return of MessageBox and this line, so the extra paint
    // must have happened inside the call.
    EXPECT_GT(paints.count, beforeAnswer);
    window.removeEventFilter(&paints);
}

TEST(QtUiServices, SaveDialogGivesTheNameAndTheOneBasedIndex) {
    TestApplication();
    coretest::TempDir dir;
    TQtUiServices ui;
    TFileDialog dialog{"Сохранить как...", "Файлы (*.tlv)|*.tlv|Шаблоны (*.tlt)|*.tlt", 1,
                       dir.File("a.tlv"), ""};
    WhenModal([&dir](QWidget* modal) {
        auto* box = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ("Файлы (*.tlv)", box->selectedNameFilter());
        // With this option Qt's dialog does not ask about replacing an existing file, so that
        // question is left to the caller.
        EXPECT_TRUE(box->testOption(QFileDialog::DontConfirmOverwrite));
        // Qt's list counts from 0 and filterIndex from 1: entry [1], the templates, must come back
        // as 2.
        box->selectNameFilter(box->nameFilters()[1]);
        box->selectFile(QString::fromStdString(dir.File("b.tlt")));
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(box, "accept");
    });
    ASSERT_TRUE(ui.ExecuteSaveDialog(dialog));
    EXPECT_EQ(2, dialog.filterIndex);
    EXPECT_EQ(dir.File("b.tlt"), dialog.fileName);
    // The second run reuses the structure filled by the first, so a cancelled dialog that wrote
    // its state back would show in the index.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(ui.ExecuteOpenDialog(dialog));
    EXPECT_EQ(2, dialog.filterIndex);  // a cancelled dialog changes nothing
}

TEST(QtUiServices, WithoutDialogsNothingWaits) {
    TestApplication();
    TQtUiServices ui;
    // No WhenModal is set up in this test: if one of the calls did open a dialog, nothing would
    // close it and the test would hang.
    RunMode().noDialogs = true;
    TFileDialog dialog;
    std::string text = "3";
    EXPECT_EQ(TDialogResult::No,
              ui.MessageBox("Сохранить?", TMessageKind::Confirmation, kButtonsYesNoCancel));
    EXPECT_FALSE(ui.InputQuery("Порт", "Порт:", text));
    EXPECT_FALSE(ui.ExecuteOpenDialog(dialog));
    EXPECT_FALSE(ui.ExecuteSaveDialog(dialog));
    // The run mode is shared by the whole process and must be put back, or the later dialog tests
    // would get unattended answers.
    RunMode().noDialogs = false;
    EXPECT_EQ("3", text);
}

// Save As with the editor's filters: the entries read as the editor wrote them, and a type
// change gives the name the new type's plain extension; names match without regard to case.
TEST(QtUiServices, SaveDialogShowsPlainFiltersAndNames) {
    TestApplication();
    coretest::TempDir dir;
    // The upper-case name must be listed under "*.tlv", and other.txt must be left out.
    coretest::WriteFileBytes(dir.File("UPPER.TLV"), {1});
    coretest::WriteFileBytes(dir.File("other.txt"), {1});
    TQtUiServices ui;
    TFileDialog dialog{"Сохранить как...",
                       "Файлы параметров (*.tlv)|*.tlv|Файлы шаблонов параметров (*.tlt)|*.tlt|"
                       "Старые файлы параметров XML (*.xml)|*.xml|"
                       "Новые файлы параметров XML (*.xml)|*.xml",
                       1, dir.File("out1.tlv"), ""};
    QStringList labels;
    QStringList names;
    QStringList listed;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(nullptr, box);
        labels = box->nameFilters();
        // These are the object names Qt gives the parts of its own file dialog; a native platform
        // dialog would have no such children.
        auto* name = box->findChild<QLineEdit*>("fileNameEdit");
        auto* types = box->findChild<QComboBox*>("fileTypeCombo");
        auto* list = box->findChild<QListView*>("listView");
        ASSERT_TRUE(name && types && list);
        // The folder's names come from a background reader.
        EXPECT_TRUE(QTest::qWaitFor([list] {
            return list->model()->rowCount(list->rootIndex()) > 0;
        }));
        // The list is read while the first filter is still in force; the key presses below change
        // the type and with it the files shown.
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
        }
        names << name->text();
        for (int i = 1; i < types->count(); ++i) {
            // A user's choice in the type box, as the keyboard makes it.
            QTest::keyClick(types, Qt::Key_Down);
            // Lets pending events run, so the name is read after the dialog has dealt with the new
            // type.
            QTest::qWait(0);
            QCoreApplication::processEvents();
            names << name->text();
        }
        box->reject();
    });
    EXPECT_FALSE(ui.ExecuteSaveDialog(dialog));
    EXPECT_EQ(QStringList({"Файлы параметров (*.tlv)", "Файлы шаблонов параметров (*.tlt)",
                           "Старые файлы параметров XML (*.xml)",
                           "Новые файлы параметров XML (*.xml)"}),
              labels);
    // One name is read before any key and one after each of three presses. The two XML entries
    // share an extension, so "out1.xml" comes twice, while their labels still tell them apart.
    EXPECT_EQ(QStringList({"out1.tlv", "out1.tlt", "out1.xml", "out1.xml"}), names);
    EXPECT_EQ(QStringList({"UPPER.TLV"}), listed);
}

// The texts of a box's buttons as a user reads them; the box is answered with the last one.
QStringList ButtonTexts(TQtUiServices& ui, unsigned buttons,
                        std::vector<QMessageBox::StandardButton> shown) {
    QStringList texts;
    // The list shown is copied and must not be empty, because its last button closes the box.
    // texts may be held by reference, since MessageBox does not return before the answer.
    WhenModal([&texts, shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(nullptr, box);
        for (QMessageBox::StandardButton button : shown) {
            // The ampersand marks the keyboard shortcut and is not part of what the user reads.
            texts << box->button(button)->text().remove(QLatin1Char('&'));
        }
        box->button(shown.back())->click();
    });
    ui.MessageBox("Продолжать?", TMessageKind::Confirmation, buttons);
    return texts;
}

// Qt's own texts are Russian: the buttons of a box and the labels of a file dialog.
TEST(QtUiServices, QtsOwnTextsAreRussian) {
    TestApplication();
    TQtUiServices ui;
    EXPECT_EQ(QStringList({"Да", "Нет", "Отмена"}),
              ButtonTexts(ui, kButtonsYesNoCancel,
                          {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}));
    // Only the second text is checked here. value(1) gives an empty string if the box was never
    // read, so the test fails instead of indexing past the end.
    EXPECT_EQ("Отмена",
              ButtonTexts(ui, kButtonsOkCancel, {QMessageBox::Ok, QMessageBox::Cancel}).value(1));

    coretest::TempDir dir;
    TFileDialog dialog{"Открыть", "Файлы параметров (*.tlv)|*.tlv", 1, "", ""};
    QStringList texts;
    WhenModal([&texts](QWidget* modal) {
        auto* box = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(nullptr, box);
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            texts << box->findChild<QLabel*>(name)->text();
        }
        for (QAbstractButton* button : box->findChild<QDialogButtonBox*>()->buttons()) {
            texts << button->text().remove(QLatin1Char('&'));
        }
        box->reject();
    });
    EXPECT_FALSE(ui.ExecuteOpenDialog(dialog));
    for (const QString& text : texts) {
        // Cyrillic, none of Qt's English words left.
        EXPECT_TRUE(text.contains(QRegularExpression("[А-Яа-я]"))) << text.toStdString();
    }
}

// A question whose first answer would replace or lose data has the one that keeps it as its
// default: Enter gives that answer.
struct TDefaultRow {
    // It becomes the last part of the test's name, so it must be unique and made of letters and
    // digits only.
    const char* name;
    // The set of buttons, with the mark of the default one joined to it by DefaultButton where
    // there is one.
    unsigned buttons;
    QMessageBox::StandardButton shown;  // the button marked as the default
    // What MessageBox must return once Enter is pressed.
    TDialogResult enter;
};

class MessageBoxDefaults : public ::testing::TestWithParam<TDefaultRow> {};

TEST_P(MessageBoxDefaults, EnterGivesTheDefault) {
    TestApplication();
    TQtUiServices ui;
    QMessageBox::StandardButton shown = QMessageBox::NoButton;
    WhenModal([&shown](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(nullptr, box);
        // The mark is read before the key, while the box is still open. A box without an explicit
        // default gives NoButton here, yet Enter still answers it.
        shown = box->standardButton(box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(GetParam().enter,
              ui.MessageBox("Продолжать?", TMessageKind::Confirmation, GetParam().buttons));
    EXPECT_EQ(GetParam().shown, shown);
}

// The first three rows mark a button that is shown, and Enter gives it. In the fourth the mark
// names Cancel in a box of Yes and No, so it has no effect and Enter gives Yes, just as in the
// unmarked row.
INSTANTIATE_TEST_SUITE_P(
    Questions, MessageBoxDefaults,
    ::testing::Values(
        TDefaultRow{"ReplaceTheFileKeepsIt", kButtonsYesNoCancel | DefaultButton(kButtonNo),
                    QMessageBox::No, TDialogResult::No},
        TDefaultRow{"SaveTheChangesKeepsThem", kButtonsYesNoCancel | DefaultButton(kButtonYes),
                    QMessageBox::Yes, TDialogResult::Yes},
        TDefaultRow{"EmptyDataIsNotWritten", kButtonsOkCancel | DefaultButton(kButtonCancel),
                    QMessageBox::Cancel, TDialogResult::Cancel},
        // Unmarked, the box leaves the choice to the platform: its first button.
        TDefaultRow{"AMarkOfAButtonNotShownIsPassedOver",
                    kButtonsYesNo | DefaultButton(kButtonCancel), QMessageBox::NoButton,
                    TDialogResult::Yes},
        TDefaultRow{"UnmarkedTheFirstButton", kButtonsYesNo, QMessageBox::NoButton,
                    TDialogResult::Yes}),
    [](const auto& info) { return std::string(info.param.name); });

// A box is at least as wide as its title in the title bar's bold face, with the room of the
// title bar's buttons beside it; a long text still widens it.
TEST(QtUiServices, MessageBoxFitsItsTitle) {
    TestApplication();
    TQtUiServices ui;
    QImage shot;
    // Opens a box with the text, measures it while it is on screen and closes it. Each call also
    // overwrites shot, so a picture must be saved before the next call.
    auto widthFor = [&ui, &shot](const std::string& text) {
        int width = 0;
        WhenModal([&width, &shot](QWidget* modal) {
            ASSERT_NE(nullptr, modal);
            width = modal->width();
            shot = modal->grab().toImage();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        ui.MessageBox(text, TMessageKind::Information, kButtonOk);
        return width;
    };
    // The bold face is wider than the normal one, so measuring the title in the plain application
    // font would set too low a bound.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance("Настройка терминалов");
    EXPECT_GE(widthFor("Загрузка успешно выполнена"), title + kTitleBarButtonsWidth);
    EXPECT_TRUE(shot.save(ScreenshotPath("message_box.png")));
    // The text is far shorter than the title, so here the width can only come from the title rule.
    EXPECT_GE(widthFor("Да"), title + kTitleBarButtonsWidth);
    const std::string line(120, 'W');
    // Half of the line's width is asked for, which leaves the box free to wrap the text once.
    EXPECT_GT(
        widthFor(line),
        QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(line)) / 2);
    EXPECT_GT(widthFor(line), widthFor("Да"));
}

// Qt's texts show as a Russian desktop's; the numbers the program itself writes and reads stay in
// the C locale even where the user's C library locale is Russian.
TEST(ApplicationLocale, RussianDisplayCNumbers) {
    TestApplication();
    EXPECT_EQ(QLocale::Russian, QLocale().language());
    EXPECT_EQ(QLocale::Russia, QLocale().territory());
    // A Russian C library locale, as the application object takes it from such a user's
    // environment; the system has none installed, so it is built here.
    coretest::TempDir locales;
    // The locale is compiled into a temporary folder, and LOCPATH makes the C library look there.
    // Where the tool or the locale source is absent, the test is skipped, with the variable
    // removed first.
    const coretest::ToolResult built =
        coretest::RunTool({"localedef", "-i", "ru_RU", "-f", "UTF-8", locales.File("ru_RU.UTF-8")});
    setenv("LOCPATH", locales.Path().c_str(), 1);
    const bool russian = built.status == 0 && std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    if (!russian) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no Russian locale could be built: " << built.err;
    }
    // The decimal comma proves that the Russian locale is really in force; without it the checks
    // below would pass with nothing put right.
    ASSERT_STREQ(",", std::localeconv()->decimal_point);
    // It runs after the locale was switched, so it has to bring the numeric category back to "C"
    // itself.
    SetUpApplication();
    char text[32];
    std::snprintf(text, sizeof text, "%g", 2.5);
    // Under the Russian rules this would print "2,5", and strtod would stop at the point in "2.5"
    // and return 2.
    EXPECT_STREQ("2.5", text);
    EXPECT_EQ(2.5, std::strtod("2.5", nullptr));
    // A null argument only asks for the current setting and changes nothing.
    EXPECT_STREQ("C", std::setlocale(LC_NUMERIC, nullptr));
    // The locale and the environment belong to the whole process, so both are reset for the tests
    // that follow.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

// The open dialog lists sizes, dates and folders in Russian.
TEST(QtUiServices, FileDialogDetailsAreRussian) {
    TestApplication();
    coretest::TempDir dir;
    coretest::WriteFileBytes(dir.File("set.tlv"), std::vector<uint8_t>(293, 0xDF));
    QDir(QString::fromStdString(dir.Path())).mkdir("folder");
    TQtUiServices ui;
    TFileDialog dialog{"Открыть", "Все файлы (*)|*", 1, dir.File("set.tlv"), ""};
    QStringList file;
    QStringList folder;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(nullptr, box);
        auto* details = box->findChild<QTreeView*>("treeView");
        ASSERT_NE(nullptr, details);
        const QAbstractItemModel* model = details->model();
        // The folder is read in the background; both entries must be there before the rows are
        // copied.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(details->rootIndex()) == 2; }));
        // The order of the rows is not relied on: a row goes to folder or file by its name column.
        for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
            QStringList columns;
            for (int column = 0; column < 4; ++column) {
                columns << model->index(row, column, details->rootIndex()).data().toString();
            }
            (columns[0] == "folder" ? folder : file) = columns;
        }
        // Each detail shows whole: its column is as wide as its text, and inside the view.
        const int last = details->header()->sectionViewportPosition(3) + details->columnWidth(3);
        EXPECT_LE(last, details->viewport()->width());
        // Column 0, the name, is left out; only size, type and date must show whole.
        for (int column = 1; column < 4; ++column) {
            for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, column, details->rootIndex());
                EXPECT_GE(details->columnWidth(column), details->sizeHintForIndex(index).width())
                    << index.data().toString().toStdString();
            }
        }
        EXPECT_TRUE(box->grab().toImage().save(ScreenshotPath("open_dialog.png")));
        box->reject();
    });
    EXPECT_FALSE(ui.ExecuteOpenDialog(dialog));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // If the callback left early the lists are empty, so their length is checked before they are
    // indexed.
    ASSERT_EQ(4, file.size());
    EXPECT_EQ(russian.formattedDataSize(293), file[1]);
    EXPECT_FALSE(file[1].contains("bytes"));
    const QDateTime modified =
        QFileInfo(QString::fromStdString(dir.File("set.tlv"))).lastModified();
    // The expected date comes from the file itself, formatted in an explicit Russian locale, so
    // the check does not depend on the default one.
    EXPECT_EQ(russian.toString(modified, QLocale::ShortFormat), file[3]);
    ASSERT_EQ(4, folder.size());
    // Column 2 is the type and column 1 the size, which stays empty for a folder.
    EXPECT_EQ("Папка", folder[2]);
    EXPECT_EQ("", folder[1]);
}

// The input box is wide enough for its caption.
TEST(QtUiServices, InputBoxFitsItsCaption) {
    TestApplication();
    TQtUiServices ui;
    int width = 0;
    int needed = 0;
    WhenModal([&](QWidget* modal) {
        ASSERT_NE(nullptr, modal);
        width = modal->width();
        // The caption is measured in the box's own font while the box is open. The width must be
        // strictly greater, so a box that is exactly as wide as its caption fails.
        needed = modal->fontMetrics().horizontalAdvance(modal->windowTitle());
        qobject_cast<QDialog*>(modal)->reject();
    });
    std::string text = "1";
    EXPECT_FALSE(ui.InputQuery("Порт для связи с терминалом", "Укажите СОМ-порт:", text));
    EXPECT_GT(width, needed);
}

}  // namespace
