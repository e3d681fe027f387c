// The main window as the logic's view: progress and gauge, caption, wait cursor and the clipboard
// formats, reached through the form's forwarders as the commands reach them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "editor/qt/edit_form.h"
#include "editor/qt/tests/support/qt_fixture.h"

namespace {

class MainView : public ::testing::Test {
  protected:
    void SetUp() override { f.Start(); }
    TWindowFixture f;
};

TEST_F(MainView, TheFormReachesTheWindow) {
    EXPECT_EQ(static_cast<IMainView*>(f.window.get()), f.Form().View);
}

TEST_F(MainView, ProgressShowsTheTextAndMovesTheGauge) {
    f.Form().ShowProgress("Загрузка...");
    EXPECT_TRUE(f.window->lbAction->isVisible());
    EXPECT_EQ("Загрузка...", f.window->lbAction->text().toStdString());
    EXPECT_EQ(0, f.window->CGauge->value());
    EXPECT_TRUE(f.window->CGauge->isTextVisible());
    f.Form().SetProgress(40);
    EXPECT_EQ(40, f.window->CGauge->value());
    f.Form().SetProgress(250);  // out of range is held at the end
    EXPECT_EQ(100, f.window->CGauge->value());
    f.Form().HideProgress();
    EXPECT_FALSE(f.window->lbAction->isVisible());
    EXPECT_FALSE(f.window->CGauge->isVisible());
    EXPECT_EQ(0, f.window->CGauge->value());
}

// A command moves the gauge without the event loop: every step sets the value, the gauge paints
// a few times a second at most, and the end is always painted.
TEST_F(MainView, TheGaugePaintsAFewTimesASecondAndAlwaysTheEnd) {
    struct TPaints : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return QObject::eventFilter(watched, event);
        }
    } paints;
    f.window->CGauge->installEventFilter(&paints);
    f.Form().ShowProgress("Чтение...");
    const int shown = paints.count;
    EXPECT_GE(shown, 1);
    QElapsedTimer clock;
    clock.start();
    for (int percent = 1; percent < 100; ++percent) {
        f.Form().SetProgress(percent);
        ASSERT_EQ(percent, f.window->CGauge->value());
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(paints.count - shown, elapsed / 40 + 2) << elapsed << " ms";
    const int before = paints.count;
    f.Form().SetProgress(100);
    EXPECT_EQ(before + 1, paints.count);
    f.Form().HideProgress();
    f.window->CGauge->removeEventFilter(&paints);
}

// A transfer reports the same value for several packets: one set while the gauge was not
// being painted must still come to the screen with the next step that is.
TEST_F(MainView, AValueSetBetweenPaintsIsShownByTheNextPaintedStep) {
    struct TPaints : QObject {
        QProgressBar* bar = nullptr;
        int shown = -1;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                shown = bar->value();
            }
            return QObject::eventFilter(watched, event);
        }
    } paints;
    paints.bar = f.window->CGauge;
    f.window->CGauge->installEventFilter(&paints);
    f.Form().ShowProgress("Передача...");
    QThread::msleep(60);
    f.Form().SetProgress(10);
    EXPECT_EQ(10, paints.shown);
    f.Form().SetProgress(20);  // at once after the last paint: only set
    QThread::msleep(60);
    f.Form().SetProgress(20);
    EXPECT_EQ(20, f.window->CGauge->value());
    EXPECT_EQ(20, paints.shown);
    f.Form().HideProgress();
    f.window->CGauge->removeEventFilter(&paints);
}

TEST_F(MainView, CaptionNamesTheDocument) {
    f.Form().odFile.fileName = "/data/set.tlv";
    f.Form().UpdateCaption();
    EXPECT_EQ("Настройка терминалов - [/data/set.tlv]", f.window->windowTitle().toStdString());
    f.Form().SetCaption("other");
    EXPECT_EQ("other", f.window->windowTitle().toStdString());
}

TEST_F(MainView, WaitCursorIsSetOnceAndRestored) {
    ASSERT_EQ(nullptr, QApplication::overrideCursor());
    f.Form().SetWaitCursor(true);
    f.Form().SetWaitCursor(true);
    ASSERT_NE(nullptr, QApplication::overrideCursor());
    EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
    f.Form().SetWaitCursor(false);
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    f.Form().SetWaitCursor(false);
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

TEST_F(MainView, WindowClosedWithTheWaitCursorRestoresIt) {
    f.Form().SetWaitCursor(true);
    f.window.reset();
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

TEST_F(MainView, ClipboardFormatKeepsTheOthers) {
    QApplication::clipboard()->setText("plain words");
    const std::vector<uint8_t> tlv{0xDF, 0x81, 0x02, 0x01, 0x05};
    f.Form().SetClipboardData("TLV Data", tlv);
    EXPECT_TRUE(f.Form().HasClipboardFormat("TLV Data"));
    EXPECT_FALSE(f.Form().HasClipboardFormat("TLI Data"));
    EXPECT_EQ("plain words", QApplication::clipboard()->text().toStdString());
    std::vector<uint8_t> read;
    ASSERT_TRUE(f.Form().GetClipboardData("TLV Data", read));
    EXPECT_EQ(tlv, read);
    EXPECT_FALSE(f.Form().GetClipboardData("TLI Data", read));
    EXPECT_EQ(tlv, read);  // untouched when the format is missing

    const std::vector<uint8_t> tli{0xFF, 0x80, 0x05, 0x00};
    f.Form().SetClipboardData("TLI Data", tli);
    ASSERT_TRUE(f.Form().GetClipboardData("TLV Data", read));
    EXPECT_EQ(tlv, read);
    ASSERT_TRUE(f.Form().GetClipboardData("TLI Data", read));
    EXPECT_EQ(tli, read);
    QApplication::clipboard()->clear();
    EXPECT_FALSE(f.Form().HasClipboardFormat("TLV Data"));
}

TEST_F(MainView, EditItemOpensTheOneValueEditor) {
    TEditForm* dialog = f.window->EditForm.get();
    ASSERT_NE(nullptr, dialog);
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    TTreeNode* node = f.Form().vstTagTree.GetFirst();
    while (node != nullptr && node->HasChildren()) {
        node = node->FirstChild();
    }
    ASSERT_NE(nullptr, node);
    TValueRecord* item = node->Data()->value.get();
    const std::vector<uint8_t> bytes = item->bytes.ToVector();
    // Shown only: no OK, "Закрыть", and Enter closes as Cancel.
    QTimer::singleShot(0, dialog, [dialog] {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->BitBtn1->isVisible());
        EXPECT_EQ("Закрыть", dialog->BitBtn2->text());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_FALSE(f.Form().EditItem(item, nullptr, false));
    QTimer::singleShot(0, dialog, [dialog] {
        EXPECT_TRUE(dialog->BitBtn1->isVisible());
        EXPECT_EQ("Отмена", dialog->BitBtn2->text());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_TRUE(f.Form().EditItem(item, nullptr, true));
    EXPECT_EQ(bytes, item->bytes);
    EXPECT_EQ(dialog, f.window->EditForm.get());
    // The dialog goes with the main window's close.
    f.window->close();
    EXPECT_EQ(nullptr, f.window->EditForm);
}

}  // namespace
