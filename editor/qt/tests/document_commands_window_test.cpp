// The document commands in the main window as a keyboard user meets them, over the bundled
// sample set and the terminal simulator: after the start, Open, Append, New and a read from the
// terminal the data tree holds the keyboard focus, and a document that is no file (new, read from
// the terminal, what a damaged file gave) has a caption naming no file and a Save As that
// proposes no earlier name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/memory_stream.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "editor/qt/tree_model.h"
#include "editor/qt/wizard_form.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// The table rows drive the fixture from outside: its members are public.
class DocumentCommands : public ::testing::Test {
  public:
    void SetUp() override {
        f.Start();
        device->Select();
        QApplication::setActiveWindow(f.window.get());
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        view = f.window->vstTagTree;
        model = static_cast<TTreeModel*>(view->model());
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(f.window.get(), key, modifiers);
    }
    // A key as the user types it: to whatever holds the keyboard focus.
    void Type(Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(nullptr, focused);
        QTest::keyClick(focused, key);
    }
    std::string Caption() const { return f.window->windowTitle().toStdString(); }
    WireBytes SampleBytes() const {
        const std::string bytes = f.dir.Read("sample.tlv");
        return WireBytes(bytes.begin(), bytes.end());
    }
    // New through the bundled wizard: the first answer of each question.
    void RunNew() {
        QTimer::singleShot(0, [] {
            auto* wizard = qobject_cast<TWizardForm*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, wizard);
            for (int question = 0; question < 2; ++question) {
                QTest::keyClick(wizard->ItmBox, Qt::Key_Down);
                QTest::keyClick(wizard->ItmBox, Qt::Key_Return);
            }
        });
        Press(Qt::Key_F3, Qt::ShiftModifier);
        // As a window manager does when the wizard's window closes.
        QApplication::setActiveWindow(f.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    }
    void OpenDamaged() {
        std::string bytes = f.dir.Read("sample.tlv");
        bytes.resize(bytes.size() - 3);
        f.dir.Write("damaged.tlv", bytes);
        f.ui.ChooseFile(f.dir.File("damaged.tlv")).AnswerMessage(TDialogResult::Ok);
        Press(Qt::Key_F3);
    }

    std::unique_ptr<TSimulatedDevice> device = std::make_unique<TSimulatedDevice>();
    TWindowFixture f;
    TDataTreeView* view = nullptr;
    TTreeModel* model = nullptr;
};

struct TFocusRow {
    const char* name;
    std::function<void(DocumentCommands&)> command;
};

class DocumentCommandFocus : public DocumentCommands,
                             public ::testing::WithParamInterface<TFocusRow> {};

// The tree holds the focus whatever held it before the command; its current row is the
// document's focused node, in view; the first Down moves from there (or selects the first row),
// and the row it reaches is both the view's and the document's.
TEST_P(DocumentCommandFocus, TheDataTreeHoldsTheFocus) {
    f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
    f.window->UpdateActions();
    view->expandAll();
    f.window->ShowTagsBox->setFocus();
    GetParam().command(*this);
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
    ASSERT_GT(model->rowCount(QModelIndex()), 0);
    EXPECT_EQ(view, QApplication::focusWidget());
    TTreeNode* focused = f.Form().vstTagTree.FocusedNode();
    EXPECT_EQ(focused, model->NodeAt(view->currentIndex()));
    if (focused != nullptr) {
        EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    }
    const QModelIndex next = focused != nullptr ? view->indexBelow(view->currentIndex())
                                                : model->index(0, 0, QModelIndex());
    Type(Qt::Key_Down);
    EXPECT_EQ(next, view->currentIndex().siblingAtColumn(0));
    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
    EXPECT_EQ(model->NodeAt(next), f.Form().vstTagTree.FocusedNode());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DocumentCommandFocus,
    ::testing::Values(TFocusRow{"Open",
                                [](DocumentCommands& t) {
                                    t.f.ui.ChooseFile(t.f.dir.File("sample.tlv"));
                                    t.Press(Qt::Key_F3);
                                }},
                      TFocusRow{"AppendKeepsTheFocusedNode",
                                [](DocumentCommands& t) {
                                    const QModelIndex group = t.model->index(2, 0, QModelIndex());
                                    t.view->setCurrentIndex(t.model->index(1, 0, group));
                                    t.f.window->ShowTagsBox->setFocus();
                                    t.f.ui.ChooseFile(t.f.dir.File("sample.tlv"));
                                    t.Press(Qt::Key_F3, Qt::AltModifier);
                                    EXPECT_NE(nullptr, t.f.Form().vstTagTree.FocusedNode());
                                }},
                      TFocusRow{"New", [](DocumentCommands& t) { t.RunNew(); }},
                      TFocusRow{"ReadFromTheTerminal",
                                [](DocumentCommands& t) {
                                    t.device->Simulator().SetParameters(t.SampleBytes());
                                    t.Press(Qt::Key_F6, Qt::ControlModifier);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentWindow, OpensWithTheKeyboardOnTheDataTree) {
    TWindowFixture opened;
    opened.window =
        std::make_unique<TKorvelMainWindow>(opened.dir.Options({opened.dir.File("sample.tlv")}));
    opened.window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.window->FormShown(); }));
    QApplication::setActiveWindow(opened.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(opened.window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.window->vstTagTree, QApplication::focusWidget());
    // Nothing is focused yet: the first Down takes the first row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    TTreeModel* data = static_cast<TTreeModel*>(opened.window->vstTagTree->model());
    EXPECT_EQ(data->NodeAt(data->index(0, 0, QModelIndex())),
              opened.Form().vstTagTree.FocusedNode());
}

struct TNamelessRow {
    const char* name;
    std::function<void(DocumentCommands&)> command;
};

class NamelessDocument : public DocumentCommands,
                         public ::testing::WithParamInterface<TNamelessRow> {};

// After a file was opened and another saved, the command makes a document that is no file: the
// caption names none, and Save (F2) asks for a name without proposing either file.
TEST_P(NamelessDocument, NamesNoFile) {
    f.ui.ChooseFile(f.dir.File("sample.tlv"));
    Press(Qt::Key_F3);
    ASSERT_EQ("Настройка терминалов - [" + f.dir.File("sample.tlv") + "]", Caption());
    f.Form().sdFile.fileName = f.dir.File("saved.tlv");
    GetParam().command(*this);
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
    EXPECT_EQ("Настройка терминалов - [без имени]", Caption());
    f.ui.CancelFileDialog();
    Press(Qt::Key_F2);
    const auto dialogs = f.ui.CallsOf(TCall::SaveDialog);
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ("", dialogs[0].dialog.fileName);
    EXPECT_EQ("Настройка терминалов - [без имени]", Caption());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NamelessDocument,
    ::testing::Values(TNamelessRow{"New", [](DocumentCommands& t) { t.RunNew(); }},
                      TNamelessRow{"ReadFromTheTerminal",
                                   [](DocumentCommands& t) {
                                       t.device->Simulator().SetParameters(t.SampleBytes());
                                       t.Press(Qt::Key_F6, Qt::ControlModifier);
                                   }},
                      TNamelessRow{"DamagedOpen", [](DocumentCommands& t) { t.OpenDamaged(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Saved under a name of its own, such a document is that file again.
TEST_F(DocumentCommands, SavingANamelessDocumentNamesItsFile) {
    device->Simulator().SetParameters(SampleBytes());
    Press(Qt::Key_F6, Qt::ControlModifier);
    f.ui.ChooseFile(f.dir.File("read.tlv"));
    Press(Qt::Key_F2);
    EXPECT_EQ("Настройка терминалов - [" + f.dir.File("read.tlv") + "]", Caption());
    EXPECT_FALSE(f.dir.Read("read.tlv").empty());
}

}  // namespace
