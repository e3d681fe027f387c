// The editing commands in the main window on the offscreen platform: the real actions and keys
// (Delete, Insert, Enter, a double click), the element chooser and the value editor driven as a
// user would, the clipboard through Qt, and a screenshot of the chooser.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/tlv_defs.h"
#include "editor/qt/add_item_dialog.h"
#include "editor/qt/edit_form.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tree_model.h"
#include "editor/tests/support/editing_description.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// The value editor's single line gets the text and OK is pressed.
void TypeValue(QDialog* dialog, const QString& text) {
    // The cast gives null for any dialog but the value editor. ASSERT_NE then ends this helper
    // alone, so the calling test runs on with the failure recorded.
    auto* editor = qobject_cast<TEditForm*>(dialog);
    ASSERT_NE(nullptr, editor);
    editor->edFloater->setText(text);
    QTest::mouseClick(editor->BitBtn1, Qt::LeftButton);
}

// Both files are in the fixture's directory before f.Start() and the open that follows. The tests
// address rows by position: group 0 holds the three simple values, group 1 the items that the copy
// test puts on the clipboard.
class EditingWindow : public ::testing::Test {
  protected:
    EditingWindow() {
        WriteBytes(f.dir.File("korvel.tli"), EditingDescription());
        WriteBytes(f.dir.File("edit.tlv"), EditingParameters());
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("edit.tlv"), TMergeMode::Replace);
        view = f.window->vstTagTree;
        model = view->model();
        // Rows under a closed group have no visual rectangle, so the tests that click or drop on a
        // row depend on everything being expanded first.
        view->expandAll();
        QCoreApplication::processEvents();
    }

    QModelIndex Row(int group, int row) const {
        // The index is a plain QModelIndex and goes stale when rows change, so the tests ask for
        // it again after an edit instead of keeping it.
        return model->index(row, 0, model->index(group, 0, QModelIndex()));
    }
    void Select(const QModelIndex& index) {
        view->setFocus();
        view->setCurrentIndex(index);
        // A failed check returns from Select alone. The action states are then refreshed by hand,
        // because a test that goes straight on to a key press does not wait for the window to go
        // idle.
        ASSERT_TRUE(view->currentIndex().isValid());
        // What the window does whenever it goes idle.
        f.window->UpdateActions();
    }
    // Joins column 0 and column 1 of each row as name=value, for example "Таймаут=30", so one
    // comparison covers the order, the names and the values of a group.
    QStringList Rows(int group) const {
        QStringList rows;
        const QModelIndex parent = model->index(group, 0, QModelIndex());
        for (int row = 0; row < model->rowCount(parent); ++row) {
            rows << model->index(row, 0, parent).data().toString() + "=" +
                        model->index(row, 1, parent).data().toString();
        }
        return rows;
    }

    TWindowFixture f;
    // Both pointers lead into the window that f holds, so they are good only as long as f is.
    TDataTreeView* view = nullptr;
    QAbstractItemModel* model = nullptr;
};

TEST_F(EditingWindow, DeleteKeyDeletesAndTheTreeStaysAsItWas) {
    ASSERT_EQ(QStringList({"Имя=Касса", "Таймаут=30", "Серийный номер=5"}), Rows(0));
    Select(Row(0, 0));
    // The confirmation comes up inside keyClick, so its answer has to be queued before the key is
    // pressed. The zero count of unused answers below shows that the question really was asked.
    f.ui.AnswerMessage(TDialogResult::Yes);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
    EXPECT_EQ(QStringList({"Таймаут=30", "Серийный номер=5"}), Rows(0));
    EXPECT_TRUE(f.Form().DocumentModified);
    // Both groups stay open and the focus moves to a neighbour.
    EXPECT_TRUE(view->isExpanded(model->index(0, 0, QModelIndex())));
    EXPECT_TRUE(view->isExpanded(model->index(1, 0, QModelIndex())));
    EXPECT_TRUE(view->currentIndex().isValid());
}

TEST_F(EditingWindow, InsertOpensTheChooserThenTheValueEditor) {
    Select(Row(0, 0));
    QStringList offered;
    QString title;
    // The handler is registered before the key press because the command runs its dialogs inside
    // keyClick, which returns after they are closed. That is also why the lambda may capture
    // locals by reference.
    OnNextDialog([&](QDialog* dialog) {
        auto* chooser = qobject_cast<TAddItemDialog*>(dialog);
        ASSERT_NE(nullptr, chooser);
        title = chooser->windowTitle();
        for (int i = 0; i < chooser->cbType->count(); ++i) {
            offered << chooser->cbType->item(i)->text();
        }
        chooser->cbType->setCurrentRow(0);
        // The value editor follows the chooser within the same command, so its handler must be in
        // place before Return accepts the chooser. Entry 0 is "Порт", which with the typed 3
        // becomes the row "Порт=3" at the end of the group.
        OnNextDialog([](QDialog* editor) { TypeValue(editor, "3"); });
        QTest::keyClick(chooser->cbType, Qt::Key_Return);
    });
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_EQ("Выберите элемент:", title);
    EXPECT_EQ(QStringList({"Порт", "Модель"}), offered);
    EXPECT_EQ(QStringList({"Имя=Касса", "Таймаут=30", "Серийный номер=5", "Порт=3"}), Rows(0));
    // The new item is the focused row.
    EXPECT_EQ(Row(0, 3), view->currentIndex().siblingAtColumn(0));
    EXPECT_TRUE(f.Form().DocumentModified);
}

TEST_F(EditingWindow, ChooserOkWithoutAnEntrySaysSoAndEscapeCancels) {
    Select(Row(0, 0));
    f.ui.AnswerMessage(TDialogResult::Ok);
    bool stillOpen = false;
    OnNextDialog([&](QDialog* dialog) {
        auto* chooser = qobject_cast<TAddItemDialog*>(dialog);
        ASSERT_NE(nullptr, chooser);
        // clearSelection drops the selection but leaves a current row as it was, so Return has to
        // be judged by what is selected.
        chooser->cbType->clearSelection();
        QTest::keyClick(chooser->cbType, Qt::Key_Return);
        // Visibility is read between the two keys: after Return, to show that the refusal kept the
        // chooser open, and before Escape hides it. Without the Escape, trigger() below would not
        // return.
        stillOpen = chooser->isVisible();
        QTest::keyClick(chooser->cbType, Qt::Key_Escape);
    });
    f.window->Action(TActionId::ItemNew)->trigger();
    EXPECT_TRUE(stillOpen);
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Не выбран элемент", messages[0].text);
    EXPECT_EQ(3, model->rowCount(model->index(0, 0, QModelIndex())));
    EXPECT_FALSE(f.Form().DocumentModified);
}

TEST_F(EditingWindow, EnterAndDoubleClickEditTheValue) {
    Select(Row(0, 0));
    // visualRect is in viewport coordinates, which is why the mouse events below go to
    // view->viewport() and not to the view.
    const QRect rect = view->visualRect(Row(0, 0));
    bool edited = false;
    OnNextDialog([&](QDialog* editor) {
        edited = true;
        TypeValue(editor, "Офис");
    });
    // The row is clicked first, as a user's pointer would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // Events are processed for up to 5000 ms until the handler has run, so the check holds whether
    // the editor opens inside the double click or from a later event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited; }, 5000));
    EXPECT_EQ("Офис", Row(0, 0).siblingAtColumn(1).data().toString());
    OnNextDialog([](QDialog* editor) { TypeValue(editor, "Склад"); });
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ("Склад", Row(0, 0).siblingAtColumn(1).data().toString());
    EXPECT_TRUE(f.Form().DocumentModified);
}

TEST_F(EditingWindow, CopyKeepsTheClipboardsOtherFormatsAndPasteMerges) {
    // Foreign text is put on the clipboard first, so the copy has something to preserve:
    // afterwards both the "TLV Data" format and this text must be there.
    QApplication::clipboard()->setText("other program");
    Select(model->index(1, 0, QModelIndex()));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(nullptr, data);
    const QByteArray copied = data->data("TLV Data");
    const TBytes cards = Cat({Card(), Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))});
    EXPECT_EQ(ToHex(cards), ToHex(TBytes(copied.begin(), copied.end())));
    EXPECT_EQ("other program", QApplication::clipboard()->text());

    // The replacement document has one item and none of the copied ones, so the three rows counted
    // in group 1 after the paste come from the clipboard.
    WriteBytes(f.dir.File("other.tlv"), Tlv(0xDF8101, Oem("Б")));
    f.Form().OpenDocumentFile(f.dir.File("other.tlv"), TMergeMode::Replace);
    // Whether paste is enabled depends on a refresh of the actions after the document changed, so
    // it is done here before the state is asserted.
    f.window->UpdateActions();
    ASSERT_TRUE(f.window->Action(TActionId::ClipPaste)->isEnabled());
    f.window->Action(TActionId::ClipPaste)->trigger();
    EXPECT_EQ(2, model->rowCount(QModelIndex()));
    EXPECT_EQ(3, model->rowCount(model->index(1, 0, QModelIndex())));
    EXPECT_TRUE(f.Form().DocumentModified);
}

TEST_F(EditingWindow, PasteWithoutOurDataSaysSo) {
    QApplication::clipboard()->setText("text only");
    // This answer is for the second RunAction. The first one must show no message and so leaves it
    // in the queue.
    f.ui.AnswerMessage(TDialogResult::Ok);
    // The rule is checked again before the command runs: with nothing of ours it does not run.
    f.window->RunAction(TActionId::ClipPaste);
    EXPECT_TRUE(f.ui.CallsOf(TCall::Message).empty());
    // A block of ours with no whole item in it is refused with a message.
    auto* mime = new QMimeData;
    // DF 81 01 is a three-byte tag and 7F a length of 127, but no value byte follows, so the
    // format is present while the item in it is incomplete.
    mime->setData("TLV Data", QByteArray("\xDF\x81\x01\x7F", 4));
    // The clipboard takes ownership of the mime object, so the test does not delete it.
    QApplication::clipboard()->setMimeData(mime);
    QCoreApplication::processEvents();
    f.window->RunAction(TActionId::ClipPaste);
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].text.find("Данные в буфере обмена"));
    EXPECT_FALSE(f.Form().DocumentModified);
}

TEST_F(EditingWindow, ChooserScreenshot) {
    Select(model->index(1, 0, QModelIndex()));
    QImage image;
    OnNextDialog([&](QDialog* dialog) {
        auto* chooser = qobject_cast<TAddItemDialog*>(dialog);
        ASSERT_NE(nullptr, chooser);
        chooser->cbType->setCurrentRow(1);
        // The short wait lets the chooser paint with entry 1 highlighted before it is grabbed.
        QTest::qWait(20);
        image = chooser->grab().toImage();
        // Rejecting ends the command before a value editor can open, which keeps the document
        // unmodified and lets trigger() return.
        chooser->reject();
    });
    f.window->Action(TActionId::ItemNewChild)->trigger();
    ASSERT_FALSE(image.isNull());
    const QString dir = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/add_item_form.png"));
    EXPECT_FALSE(f.Form().DocumentModified);
}

}  // namespace

namespace {

// Description editing: a mouse drag starts in the tree, and a drop at a place the rules accept
// moves the node there, shown as a row moved.
class DragWindow : public EditingWindow {
  protected:
    // The base constructor has already opened edit.tlv. Opening the .tli replaces it and builds
    // new rows, so the tree is expanded again and the node pointers are taken only afterwards.
    DragWindow() {
        WriteBytes(f.dir.File("edit.tli"), EditingDescription());
        f.Form().OpenDocumentFile(f.dir.File("edit.tli"), TMergeMode::Replace);
        // The cast is unchecked and relies on the view using TTreeModel directly; a proxy model
        // between them would break it.
        tree = static_cast<TTreeModel*>(model);
        view->expandAll();
        tags = f.Form().vstTagTree.GetFirst()->FirstChild();
    }
    // A drop of the form's drag source at the point, as the platform delivers it.
    bool Drop(const QPoint& point) {
        // sendEvent delivers synchronously, so mime data on the stack outlives all three events.
        // The payload is just a marker; the node being moved is the one the form noted when the
        // drag started.
        QMimeData data;
        data.setData("application/x-korvel-tree-node", QByteArray("1"));
        QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, {});
        QDragMoveEvent move(point, Qt::MoveAction, &data, Qt::LeftButton, {});
        QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QCoreApplication::sendEvent(view->viewport(), &move);
        // The answer to the move event decides whether a drop is sent at all, so a refused place
        // returns false without the drop code running.
        const bool accepted = move.isAccepted();
        if (accepted) {
            QCoreApplication::sendEvent(view->viewport(), &drop);
        }
        return accepted;
    }

    TTreeModel* tree = nullptr;
    TTreeNode* tags = nullptr;
};

TEST_F(DragWindow, MouseDragStartsOnlyInDescriptionEditing) {
    ASSERT_EQ(TDocumentMode::Description, f.Form().DocumentMode);
    ASSERT_EQ(kTagTagDefinitions, NodeTag(tags));
    int started = 0;
    // The original handler is copied before it is replaced, so the wrapper can count the start and
    // still let the real one do its work.
    const auto previous = view->onStartDrag;
    view->onStartDrag = [&] {
        ++started;
        return previous();
    };
    const QRect row = view->visualRect(tree->IndexOf(tags->Child(1)));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row.center());
    // The pointer moves 20 and then 40 pixels from the press, both beyond Qt's default start
    // distance of 10. The count of one below shows that the second move does not start another
    // drag.
    QTest::mouseMove(view->viewport(), row.center() + QPoint(0, 20));
    QTest::mouseMove(view->viewport(), row.center() + QPoint(0, 40));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row.center() + QPoint(0, 40));
    EXPECT_EQ(1, started);
    // The drag is over: no source is left behind.
    EXPECT_EQ(nullptr, f.Form().DragSource);
    // A level-0 node does not drag at all.
    EXPECT_FALSE(tree->flags(tree->IndexOf(f.Form().vstTagTree.GetFirst())) &
                 Qt::ItemIsDragEnabled);
    EXPECT_TRUE(tree->flags(tree->IndexOf(tags->Child(1))) & Qt::ItemIsDragEnabled);
}

TEST_F(DragWindow, DropAboveMovesTheNodeRowByRow) {
    // Nodes are kept by pointer, not by index, because the move changes their rows while the nodes
    // themselves stay the same objects.
    TTreeNode* first = tags->Child(0);
    TTreeNode* second = tags->Child(1);
    // The drag takes the focused node, so the focus is set before the start. The start has to
    // precede Drop, which carries no node of its own.
    f.Form().vstTagTreeFocusChanged(second);
    ASSERT_TRUE(f.Form().vstTagTreeStartDrag());
    int resets = 0;
    int moves = 0;
    QObject::connect(tree, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(tree, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    // On a primitive field of the first definition: refused, nothing changes.
    const QRect field = view->visualRect(tree->IndexOf(first->FirstChild()));
    EXPECT_FALSE(Drop(field.center()));
    EXPECT_FALSE(f.Form().DocumentModified);
    const QRect target = view->visualRect(tree->IndexOf(first));
    // One pixel below the row's top edge counts as above the row, not on it, so the order first,
    // second becomes second, first.
    EXPECT_TRUE(Drop(QPoint(target.left() + 20, target.top() + 1)));
    f.Form().vstTagTreeEndDrag();
    EXPECT_EQ(second, tags->Child(0));
    EXPECT_EQ(first, tags->Child(1));
    EXPECT_TRUE(f.Form().DocumentModified);
    // A reset would also show the new order but would lose the expanded state, so the test demands
    // exactly one row move and no reset.
    EXPECT_EQ(0, resets);
    EXPECT_EQ(1, moves);
    EXPECT_TRUE(view->isExpanded(tree->IndexOf(tags)));
}

}  // namespace
