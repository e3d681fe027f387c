// The new-document wizard on the offscreen platform: New in the main window over the bundled
// SETTINGS.INI and its fragment files, driven through the keys and the mouse.
#include "editor/qt/wizard_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "editor/qt/tests/support/qt_fixture.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// Texts come back in row order, so a comparison with a list checks the order of the answers as
// well as their wording.
QStringList Answers(const TWizardForm& dialog) {
    QStringList texts;
    for (int row = 0; row < dialog.ItmBox->count(); ++row) {
        texts << dialog.ItmBox->item(row)->text();
    }
    return texts;
}

// A double click as the mouse makes it: a click, then the double-click event.
void DoubleClickRow(TWizardForm& dialog, int row) {
    // The rectangle is in the coordinates of the viewport, which is why the events go to the
    // viewport and not to the list widget itself.
    const QPoint at = dialog.ItmBox->visualItemRect(dialog.ItmBox->item(row)).center();
    QTest::mouseClick(dialog.ItmBox->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(dialog.ItmBox->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(dialog.ItmBox->viewport(), Qt::LeftButton, {}, at);
}

// Runs the steps against the wizard once New has shown it; the wizard must have closed when they
// are done.
void RunNew(TWindowFixture& f, std::function<void(TWizardForm&)> steps) {
    bool ran = false;
    // The timer has to be set before New is triggered: the trigger returns only when the wizard
    // has closed, so the steps must run from the event loop that runs while it is open. The
    // captured locals stay alive for the same reason.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TWizardForm*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, dialog);
        ran = true;
        steps(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        // A wizard left open would keep the trigger from returning and hang the test, so after the
        // failure is recorded it is closed by force.
        if (dialog->isVisible()) {
            dialog->done(TWizardForm::kResultCancel);
        }
    });
    f.window->Action(TActionId::FileNew)->trigger();
    // The ASSERT above leaves only the lambda. This check also fails the test when the timer never
    // fired or found no wizard.
    EXPECT_TRUE(ran);
}

// The document as it would be saved, so that two states can be compared byte by byte.
std::vector<uint8_t> DocumentBytes(TKorvelForm& form) {
    MemoryStream stream;
    form.SaveDocumentStream(stream, TSelection::Document);
    return stream.Bytes();
}

TEST(WizardForm, SampleWizardThroughKeysAndDoubleClick) {
    TWindowFixture f;
    f.Start();
    ASSERT_EQ(TDocumentMode::Parameters, f.Form().DocumentMode);
    RunNew(f, [&](TWizardForm& dialog) {
        EXPECT_EQ("Конструктор конфигурации", dialog.windowTitle());
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
        // The first question offers one answer: it is taken and never shown.
        EXPECT_EQ("Как терминал связывается с сервером?", dialog.QuestLabel->text());
        EXPECT_EQ(QStringList({"Ethernet", "GPRS"}), Answers(dialog));
        EXPECT_TRUE(dialog.ItmBox->selectedItems().isEmpty());
        EXPECT_EQ("Далее", dialog.sbNext->text());
        EXPECT_FALSE(dialog.sbPrev->isEnabled());
        EXPECT_EQ("Отмена", dialog.sbCancel->text());
        EXPECT_EQ("Назад", dialog.sbPrev->text());

        // Answers are queued before the key that raises the message, since the box is answered
        // while the key click is still being handled.
        f.ui.AnswerMessage(TDialogResult::Ok);
        // Nothing is selected yet, so Return must bring the message and stay on the same question.
        QTest::keyClick(dialog.ItmBox, Qt::Key_Return);
        EXPECT_EQ("Как терминал связывается с сервером?", dialog.QuestLabel->text());
        ASSERT_EQ(1u, f.ui.CallsOf(TCall::Message).size());
        EXPECT_EQ("Элемент не выбран!", f.ui.CallsOf(TCall::Message)[0].text);

        // With no row selected the first Down lands on row 0, not on row 1.
        QTest::keyClick(dialog.ItmBox, Qt::Key_Down);  // Ethernet
        QTest::keyClick(dialog.ItmBox, Qt::Key_Enter);
        EXPECT_EQ("Какие карты принимает терминал?", dialog.QuestLabel->text());
        EXPECT_EQ(QStringList({"Мир, Visa и Mastercard", "Только Мир", "Настроить карты позже"}),
                  Answers(dialog));
        // On the last question the button reads Ok in place of Далее.
        EXPECT_EQ("Ok", dialog.sbNext->text());
        EXPECT_TRUE(dialog.sbPrev->isEnabled());

        // Escape asks first; No leaves the wizard open on the question it was showing.
        f.ui.AnswerMessage(TDialogResult::No);
        QTest::keyClick(dialog.ItmBox, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ("Какие карты принимает терминал?", dialog.QuestLabel->text());
        EXPECT_EQ("Вы действительно хотите прервать работу конструктора?",
                  f.ui.CallsOf(TCall::Message).back().text);

        DoubleClickRow(dialog, 1);  // Только Мир
    });
    // Two answers were queued, one for the missing choice and one for Escape, and both must have
    // been used.
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
    EXPECT_TRUE(f.Form().DocumentModified);
    EXPECT_TRUE(f.Form().DocumentUntitled);
    // Taken now, because opening the joined file below replaces the document.
    const std::vector<uint8_t> created = DocumentBytes(f.Form());
    ASSERT_FALSE(created.empty());
    EXPECT_GT(f.window->vstTagTree->model()->rowCount(QModelIndex()), 0);

    // The new document must equal these four fragments laid end to end in this order. The joined
    // file is opened and saved by the same form, so both sides are written by the same code.
    std::string joined;
    for (const char* name : {"terminal.tlv", "keys.tlv", "ethernet.tlv", "cards_mir.tlv"}) {
        joined += f.dir.Read(std::string("wizard/") + name);
    }
    f.dir.Write("joined.tlv", joined);
    f.Form().OpenDocumentFile(f.dir.File("joined.tlv"), TMergeMode::Replace);
    EXPECT_EQ(DocumentBytes(f.Form()), created);
}

TEST(WizardForm, BackAndTheCloseBoxCancel) {
    TWindowFixture f;
    f.Start();
    RunNew(f, [&](TWizardForm& dialog) {
        // A single click only selects the row; the button is what moves on.
        QTest::mouseClick(dialog.ItmBox->viewport(), Qt::LeftButton, {},
                          dialog.ItmBox->visualItemRect(dialog.ItmBox->item(1)).center());
        QTest::mouseClick(dialog.sbNext, Qt::LeftButton);
        EXPECT_EQ("Какие карты принимает терминал?", dialog.QuestLabel->text());
        QTest::mouseClick(dialog.sbPrev, Qt::LeftButton);
        EXPECT_EQ("Как терминал связывается с сервером?", dialog.QuestLabel->text());
        // Going back forgets the earlier choice: GPRS is not selected again.
        EXPECT_TRUE(dialog.ItmBox->selectedItems().isEmpty());
        EXPECT_FALSE(dialog.sbPrev->isEnabled());
        // Closing the window asks the same way as Escape does, and Yes lets it close.
        f.ui.AnswerMessage(TDialogResult::Yes);
        dialog.close();
    });
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
    // The tree is still empty: a cancelled wizard must leave the form as it was before New.
    EXPECT_EQ(nullptr, f.Form().vstTagTree.GetFirst());
    EXPECT_FALSE(f.Form().DocumentModified);
    EXPECT_FALSE(f.Form().DocumentUntitled);
}

TEST(WizardForm, MissingFragmentIsReportedAndTheDocumentKept) {
    TAppDirectoryFiles files;
    files.wizard = false;
    TWindowFixture f(files, {});
    f.Start();
    // A document is opened first so that there is something a failed New could damage.
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    const std::vector<uint8_t> before = DocumentBytes(f.Form());
    f.ui.AnswerMessage(TDialogResult::Ok);  // the error box
    RunNew(f, [&](TWizardForm& dialog) {
        QTest::keyClick(dialog.ItmBox, Qt::Key_Down);
        QTest::keyClick(dialog.ItmBox, Qt::Key_Return);
        QTest::keyClick(dialog.ItmBox, Qt::Key_Down);
        QTest::keyClick(dialog.ItmBox, Qt::Key_Return);
    });
    const auto messages = f.ui.CallsOf(TCall::Message);
    // One message only, about the fragment that comes first in the joined order of the sample
    // test.
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].text.find("/wizard/terminal.tlv'"))
        << messages[0].text;
    EXPECT_EQ(before, DocumentBytes(f.Form()));
    EXPECT_FALSE(f.Form().DocumentUntitled);
}

TEST(WizardForm, WithoutQuestionsClosesUnseen) {
    TWindowFixture f;
    f.dir.Write("SETTINGS.INI", "[General]\nComPort=1\n[WIZARD]\nQUESTION=\n");
    f.Start();
    bool shown = false;
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    f.window->Action(TActionId::FileNew)->trigger();
    // Here the trigger may return before the timer has fired. The wait lets it fire while the
    // captured flag still exists, and only then does the check mean anything.
    QTest::qWait(5);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(f.ui.Calls().empty());
    EXPECT_FALSE(f.Form().DocumentUntitled);
}

}  // namespace
