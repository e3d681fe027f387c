// The value editor dialog, offscreen: each row opens the real dialog modally on an item of a
// small document, drives it with keys and clicks from inside the modal loop, and checks the
// dialog's answer, the item's bytes and the messages shown. Then a screenshot of each page.
#include "editor/qt/edit_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/tlv_defs.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/tests/support/model_fixture.h"

namespace {

using TCall = TScriptedUi::TCallKind;
// The break here is a bare \r while kFullList uses \n. Both constants are compared with the shown
// text character for character, so neither break can be changed on its own.
constexpr char kDuplicate[] = "Элемент с таким значением уже существует.\rУкажите другое значение.";
// The 3 is the limit that the loaded description gives item DF8102, and the two spaces after the
// colon belong to the text. Changing that limit in the description breaks this constant and the
// rows that fill the list.
constexpr char kFullList[] = "Список заполнен.\nМаксимальное количество значений:  3";

// The rows' scripts reach the fixture from outside: its helpers are public.
class EditFormFixture : public TModelFixture {
  public:
    // The order matters: TestApplication() runs before the dialog is made because Qt widgets need
    // an application object, and the dialog comes last, once the hook, the description and the
    // document are in place.
    EditFormFixture() {
        TestApplication();
        // A hook line without a record is passed over; the one with a record is offered.
        form.EditForm.OnGetNamedValues = [](TValueRules&, TValueRecord*,
                                            std::vector<TValueLine>& list, TValueRecord*) {
            // An empty optional stands for "no record", so this line must not show up among the
            // named values; the next one carries the byte 05 and must. The hook ignores its
            // arguments and adds the same two lines whichever item is asked about.
            list.push_back(TValueLine{"Без записи", std::nullopt, false});
            list.push_back(TValueLine{"Из списка", TBytes{5}, false});
        };
        LoadParameterDescription(ValueEditorDescription());
        LoadParameters(ValueEditorParameters());
        dialog = std::make_unique<TEditForm>(form);
    }

    // The instance counts from 0 among the items with this tag: DF8121 with instance 1 is the
    // second one, the item holding 02 in the duplicate rows.
    TTreeNode* Find(uint32_t tag, int instance = 0) const { return FindData(tag, instance); }
    TScriptedUi& Ui() { return ui; }
    TKorvelForm& Form() { return form; }
    // The pointer is borrowed from the node, which keeps ownership. The node must carry data, as
    // there is no null check here.
    static TValueRecord* Value(TTreeNode* node) { return node->Data()->value.get(); }

    // Opens the dialog modally on the node; the script runs inside the modal loop and must end
    // with the dialog closed. The dialog's answer.
    bool Run(TTreeNode* node, bool canChange, const std::function<void()>& script) {
        // Set before EditItem(), which does not return until the dialog closes, so nothing after
        // that call could still influence what the dialog offers.
        dialog->AllowChange(canChange);
        bool ran = false;
        // Queued before the modal call and run by its nested event loop. The captured locals stay
        // alive because EditItem() blocks this frame meanwhile. The dialog is the timer's context
        // object, so the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog.get(), [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            script();
            ran = true;
            // A failed ASSERT inside a script returns from the script alone, not from here, and
            // would leave the dialog open. Rejecting it reports the mistake and lets EditItem()
            // return instead of hanging the whole test run.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the script left the dialog open";
                dialog->reject();
            }
        });
        TTreeNode* parent = node->Parent();
        // A parent can be missing or carry no data; null is then passed as the parent value. The
        // row for DF8150 covers an item at the top level.
        TValueRecord* parentValue = parent && parent->Data() ? Value(parent) : nullptr;
        const bool accepted = dialog->EditItem(Value(node), parentValue);
        // Fails when EditItem() came back without the script having run to its end, in which case
        // the answer alone would prove nothing.
        EXPECT_TRUE(ran);
        return accepted;
    }

    // Falls back to the dialog when no widget has the focus, so that Enter or Esc still has a
    // receiver; QTest cannot send a key to a null widget.
    QWidget* Focus() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : dialog.get();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focus(), key, modifiers);
    }
    // Types the text key by key; letters outside ASCII come as key events with their text.
    void Type(const QString& text) {
        // The focus is looked up again for each character, so the text follows the focus if a key
        // moves it, as it would for a user.
        for (QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClick(Focus(), ch.toLatin1());
            } else {
                // QTest's char overloads cover ASCII only. A Cyrillic letter therefore goes out
                // with an unknown key code and the letter itself as the event's text, which is
                // what an edit widget inserts.
                QTest::sendKeyEvent(QTest::Click, Focus(), Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            }
        }
    }
    // Replaces the focused editor's text by typing.
    void Retype(const QString& text) {
        // An editor must hold the focus. With the list itself focused, Delete would be the command
        // that removes a line, so rows open the line editor before they call this.
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        Type(text);
    }
    void ClickRow(QListWidget* list, int row) {
        // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport
        // and not to the list, whose frame would shift the point.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    }
    void DoubleClickRow(QListWidget* list, int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        // The plain click comes first, as with a real mouse, so the row is already the current one
        // when the double click arrives.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Goes through real mouse events and not through click(), so a disabled button ignores it just
    // as it would a user.
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // True when the list's context menu popped up (it is closed again at once).
    bool ContextMenuPops() {
        bool popped = false;
        // Has to be queued before the event is sent: a menu may run a loop of its own inside
        // sendEvent(), and only a call already waiting can then close it.
        QTimer::singleShot(0, dialog.get(), [&popped] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                popped = true;
                menu->close();
            }
        });
        QListWidget* list = dialog->listB;
        // Sent to the viewport, which is where the mouse would deliver it, with the same point
        // given in local and global coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                list->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list->viewport(), &event);
        // The offscreen platform gives the activation back to no window after a popup.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            // Three conditions are polled in turn: the popup is gone, the dialog is active again,
            // and some widget has the focus. Without the last one the next Key() would fall back
            // to the dialog and miss the list. The activation is requested again on each poll
            // until it takes effect.
            if (QApplication::activePopupWidget() != nullptr) {
                return false;
            }
            if (!dialog->isActiveWindow()) {
                dialog->activateWindow();
                return false;
            }
            return QApplication::focusWidget() != nullptr;
        }));
        return popped;
    }
    bool EditorOpen() const {
        // The line editor may not exist yet or may exist hidden; both count as closed. isHidden()
        // tells the editor's own state, whereas isVisible() is false for every child of a closed
        // dialog and would make the check at the end of Row pass for nothing.
        return dialog->InplaceEditor() != nullptr && !dialog->InplaceEditor()->isHidden();
    }
    // Takes message boxes only; beeps and other recorded calls are left out and are counted by the
    // rows that care about them.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& call : ui.CallsOf(TCall::Message)) {
            texts.push_back(call.text);
        }
        return texts;
    }

    // Held by pointer so that its construction can wait until the constructor body has prepared
    // the application and the document. As a member of the derived class it is destroyed before
    // the base fixture and the form it was built on.
    std::unique_ptr<TEditForm> dialog;
};

// The table fills this with designated initializers, which must follow the declaration order, so
// moving a field here means moving it in the rows too. A row that leaves out a field gets the
// default, and for the answer this means a cancelled dialog.
struct TEditRow {
    const char* name;
    uint32_t tag;
    int instance = 0;
    bool canChange = true;
    std::vector<TDialogResult> answers;  // of the message boxes, in order
    // Optional. It runs before Row saves the document for comparison, so what it changes belongs
    // to the expected starting state and is not seen as an edit by the dialog.
    std::function<void(EditFormFixture&)> prepare;
    // Required, as Row calls it without a check. It has to leave the dialog closed on the path
    // that succeeds.
    std::function<void(EditFormFixture&)> script;
    // When false, Row also demands that the whole saved document is the same as before, not just
    // this item's bytes.
    bool accepted = false;
    std::string bytes;  // the item's bytes after the dialog closed
    // The complete list in order. A box that is missing, extra or differently worded fails the
    // row, and an empty list asserts that nothing was asked.
    std::vector<std::string> messages;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const TEditRow& row, std::ostream* out) {
    *out << row.name;
}

// The script type takes an EditFormFixture, so rows depend only on the public helpers and not on
// this parameterized class.
class EditFormTable : public EditFormFixture, public ::testing::WithParamInterface<TEditRow> {
  protected:
    // GoogleTest declares TestBody() pure virtual; the empty body makes this class concrete, and
    // the class that TEST_P generates overrides it with the real test.
    void TestBody() override {}
};

using F = EditFormFixture;

// Builds long expected byte strings: Repeat("78", 199) is the hex of 199 letters x. A count of
// zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}
constexpr TDialogResult kOk = TDialogResult::Ok;
constexpr TDialogResult kYes = TDialogResult::Yes;
constexpr TDialogResult kNo = TDialogResult::No;

// Expected bytes are upper-case hex. Numbers are stored as words with the low byte first: 30 is
// 1E00, and a list joins its words without a separator, so 10 and 20 read 0A001400. Cyrillic text
// takes one byte per letter.
const TEditRow kRows[] = {
    {.name = "ViewOnlyLineIsReadOnlyAndEnterCloses",
     .tag = 0xDF8106,
     .canChange = false,
     .script =
         [](F& t) {
             // Viewing leaves a single way out: the OK button is hidden and disabled, and the
             // other button is labelled as closing instead of cancelling.
             EXPECT_TRUE(t.dialog->edFloater->isReadOnly());
             EXPECT_FALSE(t.dialog->BitBtn1->isVisible());
             EXPECT_FALSE(t.dialog->BitBtn1->isEnabled());
             EXPECT_EQ("Закрыть", t.dialog->BitBtn2->text());
             t.Type("5");
             EXPECT_EQ("30", t.dialog->edFloater->text());
             t.Key(Qt::Key_Return);
         },
     .bytes = "1E00"},
    {.name = "ViewOnlyEscCloses",
     .tag = 0xDF8107,
     .canChange = false,
     .script = [](F& t) { t.Key(Qt::Key_Escape); },
     .bytes = "8AA0E1E1A02031"},
    {.name = "ViewOnlyListTakesNoCommand",
     .tag = 0xDF8101,
     .canChange = false,
     .script =
         [](F& t) {
             // Each way to a list command is tried in turn: buttons, context menu, keys and double
             // click. The row queues no answers and expects no messages, so Delete must not even
             // ask.
             TEditForm& d = *t.dialog;
             for (QToolButton* b : {d.SpeedButton1, d.SpeedButton2, d.SpeedButton3}) {
                 EXPECT_FALSE(b->isEnabled());
             }
             EXPECT_FALSE(t.ContextMenuPops());
             t.ClickRow(d.listB, 0);
             // The list still takes the focus, which shows that the keys below do reach it and are
             // ignored there, not lost on the way.
             EXPECT_EQ(d.listB, QApplication::focusWidget());
             for (Qt::Key key : {Qt::Key_F2, Qt::Key_Insert, Qt::Key_Delete}) {
                 t.Key(key);
             }
             t.DoubleClickRow(d.listB, 0);
             EXPECT_FALSE(t.EditorOpen());
             EXPECT_EQ(2, d.listB->count());
             t.Key(Qt::Key_Return);  // OK is disabled: the dialog closes as Cancel
         },
     .bytes = "0A001400"},
    {.name = "ListOfOneLineDeletesNothing",
     .tag = 0xDF8102,
     .script =
         [](F& t) {
             // Both routes to Delete, the key and the button, are refused silently: the row
             // expects no question, and the item keeps its one value.
             t.ClickRow(t.dialog->listB, 0);
             t.Key(Qt::Key_Delete);
             t.Click(t.dialog->SpeedButton3);
             EXPECT_EQ(1, t.dialog->listB->count());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "3412"},
    // The list opens with no line chosen and none current: the first Down or Home takes the
    // first line, even when it is the only one.
    {.name = "FirstDownChoosesTheFirstLine",
     .tag = 0xDF8101,
     .script =
         [](F& t) {
             ASSERT_EQ(t.dialog->listB, QApplication::focusWidget());
             EXPECT_EQ(-1, t.dialog->listB->currentRow());
             t.Key(Qt::Key_Down);
             EXPECT_EQ(0, t.dialog->listB->currentRow());
             EXPECT_TRUE(t.dialog->listB->item(0)->isSelected());
             // F2 works on the current line, which the Down before it has just set; the list
             // opened with none.
             t.Key(Qt::Key_F2);
             ASSERT_TRUE(t.EditorOpen());
             t.Retype("11");
             // The first Enter goes to the line editor and commits 11, stored as 0B00. The second
             // reaches the list and accepts the dialog. Many rows end in this pair.
             t.Key(Qt::Key_Return);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "0B001400"},
    {.name = "HomeChoosesTheFirstLine",
     .tag = 0xDF8101,
     .answers = {kYes},
     .script =
         [](F& t) {
             // After Home, Delete needs no click to know its line. It asks about "10", and with
             // Yes only 20 is left, stored as 1400.
             t.Key(Qt::Key_Home);
             EXPECT_TRUE(t.dialog->listB->item(0)->isSelected());
             t.Key(Qt::Key_Delete);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "1400",
     .messages = {"Вы действительно хотите удалить элемент\n\"10\""}},
    {.name = "FirstDownChoosesTheOnlyLine",
     .tag = 0xDF8102,
     .script =
         [](F& t) {
             t.Key(Qt::Key_Down);
             EXPECT_TRUE(t.dialog->listB->item(0)->isSelected());
             t.Key(Qt::Key_F2);
             ASSERT_TRUE(t.EditorOpen());
             t.Retype("ABCD");
             t.Key(Qt::Key_Return);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "CDAB"},
    {.name = "AddThenEscRemovesTheNewLineUnasked",
     .tag = 0xDF8101,
     .script =
         [](F& t) {
             // The counterpart of the view-only row: when changes are allowed the menu does pop
             // up. It also shows that ContextMenuPops() can return true, so its false there means
             // something.
             EXPECT_TRUE(t.ContextMenuPops());
             t.Click(t.dialog->SpeedButton1);
             ASSERT_TRUE(t.EditorOpen());
             EXPECT_EQ("00", t.dialog->InplaceEditor()->text());
             EXPECT_EQ(3, t.dialog->listB->count());
             // Esc in the editor of a line that was never committed takes the whole line away,
             // with no question. The Enter after it accepts a list that is the same as at the
             // start.
             t.Key(Qt::Key_Escape);
             EXPECT_FALSE(t.EditorOpen());
             EXPECT_EQ(2, t.dialog->listB->count());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "0A001400"},
    {.name = "AddThenEnterWithABadNumberKeepsTheLineEditor",
     .tag = 0xDF8101,
     .answers = {kOk},
     .script =
         [](F& t) {
             t.Key(Qt::Key_Insert);
             ASSERT_TRUE(t.EditorOpen());
             // The refused number leaves the editor open with the new line still uncommitted.
             t.Retype("7x");
             t.Key(Qt::Key_Return);
             // The focus may return to the editor only after pending events are handled, so it is
             // waited for, not checked at once.
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return QApplication::focusWidget() == t.dialog->InplaceEditor(); }));
             EXPECT_TRUE(t.EditorOpen());
             EXPECT_TRUE(t.dialog->isVisible());
             t.Key(Qt::Key_Escape);  // the new line goes
             EXPECT_EQ(2, t.dialog->listB->count());
             // The first Esc was spent on the line editor; only this one reaches the dialog and
             // cancels it.
             t.Key(Qt::Key_Escape);
         },
     .bytes = "0A001400",
     .messages = {"Неверное значение числового параметра"}},
    {.name = "NewHexLineReadsFourZerosAndTakesUpperCase",
     .tag = 0xDF8102,
     .script =
         [](F& t) {
             // Four limits show in one line: the zero text of a new hex word, upper-casing while
             // typing, the cut at four digits ("cde" adds only CD), and storage with the low byte
             // first, ABCD as CDAB after the existing 3412.
             t.Click(t.dialog->SpeedButton1);
             ASSERT_TRUE(t.EditorOpen());
             EXPECT_EQ("0000", t.dialog->InplaceEditor()->text());
             t.Retype("ab");
             EXPECT_EQ("AB", t.dialog->InplaceEditor()->text());
             t.Type("cde");  // the input length of a WORD HEX number is 4
             EXPECT_EQ("ABCD", t.dialog->InplaceEditor()->text());
             t.Key(Qt::Key_Return);
             EXPECT_EQ("ABCD", t.dialog->listB->item(1)->text());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "3412CDAB"},
    {.name = "OkWhileALineIsEditedCommitsItFirst",
     .tag = 0xDF8101,
     .script =
         [](F& t) {
             t.ClickRow(t.dialog->listB, 1);
             t.Key(Qt::Key_F2);
             ASSERT_TRUE(t.EditorOpen());
             t.Retype("500");
             // No Enter was pressed in the line editor, so OK itself has to commit the text before
             // it collects the list: 500 is 0x01F4, stored as F401.
             t.Click(t.dialog->BitBtn1);
         },
     .accepted = true,
     .bytes = "0A00F401"},
    {.name = "AListCommandCommitsTheLineBeingEdited",
     .tag = 0xDF8101,
     .script =
         [](F& t) {
             t.ClickRow(t.dialog->listB, 0);
             t.Key(Qt::Key_F2);
             t.Retype("11");
             t.Click(t.dialog->SpeedButton1);  // Add: the typed line is kept first
             EXPECT_EQ("11", t.dialog->listB->item(0)->text());
             // Drops only the line that Add has just made. The 11 committed on the way stays,
             // giving 0B00 and then 1400.
             t.Key(Qt::Key_Escape);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "0B001400"},
    {.name = "DoubleClickEditsTheLine",
     .tag = 0xDF8101,
     .script =
         [](F& t) {
             t.DoubleClickRow(t.dialog->listB, 0);
             ASSERT_TRUE(t.EditorOpen());
             t.Retype("11");
             t.Key(Qt::Key_Return);
             EXPECT_FALSE(t.EditorOpen());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "0B001400"},
    {.name = "DeleteOfAnOldLineAsks",
     .tag = 0xDF8101,
     .answers = {kNo, kYes},
     .script =
         [](F& t) {
             // The same line is asked about twice: No keeps it and leaves it current, so the
             // second Delete needs no new click, and Yes removes it.
             t.ClickRow(t.dialog->listB, 0);
             t.Key(Qt::Key_Delete);
             EXPECT_EQ(2, t.dialog->listB->count());
             t.Key(Qt::Key_Delete);
             EXPECT_EQ(1, t.dialog->listB->count());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "1400",
     .messages = {"Вы действительно хотите удалить элемент\n\"10\"",
                  "Вы действительно хотите удалить элемент\n\"10\""}},
    {.name = "ACommittedNewLineAsksBeforeItGoes",
     .tag = 0xDF8101,
     .answers = {kNo, kNo},
     .script =
         [](F& t) {
             // Enter ends a line's time as a new one. Before it Esc would drop the line unasked;
             // after it Delete asks as for an old line, and both refusals here keep all three
             // values.
             t.Key(Qt::Key_Insert);
             t.Retype("30");
             t.Key(Qt::Key_Return);
             ASSERT_FALSE(t.EditorOpen());
             t.Key(Qt::Key_Delete);  // the committed line
             t.ClickRow(t.dialog->listB, 0);
             t.Key(Qt::Key_Delete);  // any other line
             EXPECT_EQ(3, t.dialog->listB->count());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "0A0014001E00",
     .messages = {"Вы действительно хотите удалить элемент\n\"30\"",
                  "Вы действительно хотите удалить элемент\n\"10\""}},
    {.name = "AddStopsAtTheMaximumCount",
     .tag = 0xDF8102,
     .script =
         [](F& t) {
             // The item starts with one value, so two additions reach the limit of three. Each
             // Enter commits the untouched 0000, which also shows that equal lines are allowed
             // within one list.
             for (int i = 0; i < 2; ++i) {
                 t.Click(t.dialog->SpeedButton1);
                 t.Key(Qt::Key_Return);
             }
             EXPECT_FALSE(t.dialog->listBHint->isVisible());
             t.Click(t.dialog->SpeedButton1);
             EXPECT_FALSE(t.EditorOpen());
             EXPECT_EQ(3, t.dialog->listB->count());
             // The refusal is a beep and a hint, not a message box: the row expects no messages.
             EXPECT_EQ(1u, t.Ui().CallsOf(TCall::Beep).size());
             // The beep says why on the page itself.
             EXPECT_TRUE(t.dialog->listBHint->isVisible());
             EXPECT_EQ(kFullList, t.dialog->listBHint->text().toStdString());
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "341200000000"},
    {.name = "AFullListAddsAgainOnceALineIsDeleted",
     .tag = 0xDF8102,
     .answers = {kYes},
     .script =
         [](F& t) {
             // Follows the hint through its life: it appears with the refused third Insert, goes
             // when a deletion makes room, and stays away when the next Insert succeeds. That last
             // line is dropped by Esc, so 3412 and one 0000 remain.
             for (int i = 0; i < 2; ++i) {
                 t.Key(Qt::Key_Insert);
                 t.Key(Qt::Key_Return);
             }
             t.Key(Qt::Key_Insert);
             ASSERT_TRUE(t.dialog->listBHint->isVisible());
             t.Key(Qt::Key_Delete);  // the last line, committed: asked
             EXPECT_FALSE(t.dialog->listBHint->isVisible());
             t.Key(Qt::Key_Insert);
             EXPECT_TRUE(t.EditorOpen());
             EXPECT_FALSE(t.dialog->listBHint->isVisible());
             t.Key(Qt::Key_Escape);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "34120000",
     .messages = {"Вы действительно хотите удалить элемент\n\"0000\""}},
    {.name = "ADuplicateIsRefusedAndAnotherValueStored",
     .tag = 0xDF8121,
     .instance = 1,
     .answers = {kOk},
     .script =
         [](F& t) {
             // The value 1 belongs to a sibling, so Enter is refused and the dialog stays open.
             t.Retype("1");
             t.Key(Qt::Key_Return);
             EXPECT_TRUE(t.dialog->isVisible());
             // Read while the dialog is still open: after the refusal the item holds its old 02,
             // although the edit line still shows the refused 1. Cancelling at this point
             // therefore has nothing left to undo.
             EXPECT_EQ("02", ToHex(t.Find(0xDF8121, 1)->Data()->value->bytes));
             EXPECT_EQ("1", t.dialog->edFloater->text());
             t.Retype("3");
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "03",
     .messages = {kDuplicate}},
    {.name = "ADuplicateThenCancelChangesNothing",
     .tag = 0xDF8121,
     .instance = 1,
     .answers = {kOk},
     .script =
         [](F& t) {
             // Here the refusal comes through the OK button and the way out through Cancel; the
             // saved document must match the one from before.
             t.Retype("1");
             t.Click(t.dialog->BitBtn1);
             t.Click(t.dialog->BitBtn2);
         },
     .bytes = "02",
     .messages = {kDuplicate}},
    {.name = "ADuplicateThenClosingTheWindowChangesNothing",
     .tag = 0xDF8121,
     .instance = 1,
     .answers = {kOk},
     .script =
         [](F& t) {
             t.Retype("1");
             t.Key(Qt::Key_Return);
             // Closing the window directly must end like Cancel, even straight after a refused
             // store.
             t.dialog->close();
         },
     .bytes = "02",
     .messages = {kDuplicate}},
    {.name = "OkWithARefusedLineKeepsTheLineEditor",
     .tag = 0xDF8101,
     .answers = {kOk},
     .script =
         [](F& t) {
             t.ClickRow(t.dialog->listB, 0);
             t.Key(Qt::Key_F2);
             t.Retype("abc");
             // OK first tries to commit the open line. As "abc" is no number, neither the line nor
             // the dialog is finished, and the editor gets the focus back for a correction.
             t.Click(t.dialog->BitBtn1);
             EXPECT_TRUE(t.dialog->isVisible());
             EXPECT_TRUE(t.EditorOpen());
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return QApplication::focusWidget() == t.dialog->InplaceEditor(); }));
             t.Key(Qt::Key_Escape);  // an old line stays, its text as before
             EXPECT_EQ(2, t.dialog->listB->count());
             EXPECT_EQ("10", t.dialog->listB->item(0)->text());
             t.Key(Qt::Key_Escape);
         },
     .bytes = "0A001400",
     .messages = {"Неверное значение числового параметра"}},
    {.name = "ADisabledSiblingNeverCounts",
     .tag = 0xDF8121,
     .instance = 1,
     .prepare = [](F& t) { t.Form().vstTagTree.SetDisabled(t.Find(0xFF8120, 0), true); },
     .script =
         [](F& t) {
             // The same 1 that the duplicate rows see refused is accepted here, because prepare
             // has disabled the first FF8120 group. That is the only difference from those rows.
             t.Retype("1");
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "01"},
    {.name = "AnItemAtTheTopLevelIsNeverRefused",
     .tag = 0xDF8150,
     .script =
         [](F& t) {
             // The value 9 is stored as the word 0900 without a message.
             t.Retype("9");
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "0900"},
    {.name = "AFailedStoreKeepsTheOldBytesForCancel",
     .tag = 0xDF8104,
     .answers = {kOk},
     .prepare = [](F& t) { t.Find(0xDF8104)->Data()->value->bytes = {9}; },
     .script =
         [](F& t) {
             // Prepare has put in 09, which none of the offered values matches, so no line is
             // selected and there is no value to take on Enter. The dialog reports this, stays
             // open and leaves the 09 in place for the cancel that follows.
             EXPECT_TRUE(t.dialog->rgCase->selectedItems().isEmpty());
             t.Key(Qt::Key_Return);
             EXPECT_TRUE(t.dialog->isVisible());
             EXPECT_EQ("09", ToHex(t.Find(0xDF8104)->Data()->value->bytes));
             t.Key(Qt::Key_Escape);
         },
     .bytes = "09",
     .messages = {"Ошибка получения значения для элемента"}},
    {.name = "LimitsRefuseBelowAndAboveThenStore",
     .tag = 0xDF8106,
     .answers = {kOk, kOk},
     .script =
         [](F& t) {
             // The range is 10 to 300: 5 is refused from below and 301 from above, each with its
             // own message. The blanks around 42 are ignored, giving 2A00.
             EXPECT_EQ("Минимальное значение:  10\nМаксимальное значение:  300",
                       t.dialog->edFloaterHint->text());
             EXPECT_TRUE(t.dialog->edFloaterHint->autoFillBackground());
             t.Retype("5");
             t.Key(Qt::Key_Return);
             t.Retype("301");
             t.Key(Qt::Key_Return);
             // After a refusal the edit line keeps the focus; without that the next Retype() would
             // type into another widget.
             EXPECT_EQ(t.dialog->edFloater, QApplication::focusWidget());
             t.Retype(" 42 ");
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "2A00",
     .messages = {"Минимальное значение параметра: 10", "Максимальное значение параметра: 300"}},
    {.name = "EscAfterTypingChangesNothing",
     .tag = 0xDF8107,
     .script =
         [](F& t) {
             // The input length set for this item limits the line already while typing; Esc then
             // discards the typed text.
             EXPECT_EQ(20, t.dialog->edFloater->maxLength());
             t.Retype("Другое");
             t.Key(Qt::Key_Escape);
         },
     .bytes = "8AA0E1E1A02031"},
    {.name = "ClosingTheWindowCountsAsCancel",
     .tag = 0xDF8107,
     .script =
         [](F& t) {
             t.Retype("Другое");
             t.dialog->close();
         },
     .bytes = "8AA0E1E1A02031"},
    {.name = "BitsShowTheirCasesAndStoreTheTicks",
     .tag = 0xDF8103,
     .script =
         [](F& t) {
             QListWidget* list = t.dialog->clbOptions;
             ASSERT_EQ(3, list->count());
             EXPECT_EQ("--- РЕЗЕРВ -", list->item(1)->text());
             EXPECT_EQ(Qt::Checked, list->item(0)->checkState());
             EXPECT_EQ(Qt::Unchecked, list->item(2)->checkState());
             // The click only makes the row current and Space does the ticking. If the click
             // ticked as well, Space would take the tick off again. The result 81 has both the bit
             // set before and the one added here.
             t.ClickRow(list, 2);
             t.Key(Qt::Key_Space);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "81"},
    {.name = "NamedValuesOfferTheHookLineWithARecord",
     .tag = 0xDF8104,
     .script =
         [](F& t) {
             QListWidget* list = t.dialog->rgCase;
             // Two values come from the description and the third from the hook set in the
             // constructor; its line without a record is missing. Choosing that third line stores
             // its byte, 05.
             ASSERT_EQ(3, list->count());
             EXPECT_EQ("Из списка", list->item(2)->text());
             EXPECT_EQ(1, list->currentRow());
             t.ClickRow(list, 2);
             t.Key(Qt::Key_Return);
         },
     .accepted = true,
     .bytes = "05"},
    {.name = "MemoPositionFollowsAndEnterStartsALine",
     .tag = 0xDF8105,
     .script =
         [](F& t) {
             TEditForm& d = *t.dialog;
             EXPECT_EQ(d.Memo1, QApplication::focusWidget());
             EXPECT_EQ("Первая\nВторая", d.Memo1->toPlainText());
             t.Key(Qt::Key_Home, Qt::ControlModifier);
             // The position reads "line : column", both counted from 1 and measured at the cursor.
             // The end of the six letters of the second line is therefore 2 : 7.
             EXPECT_EQ("1 : 1", d.MemoPos->text());
             t.Key(Qt::Key_Down);
             EXPECT_EQ("2 : 1", d.MemoPos->text());
             t.Key(Qt::Key_End);
             EXPECT_EQ("2 : 7", d.MemoPos->text());
             // Checks that the position follows the mouse as well as the keys. A fresh QTextCursor
             // stands at the start of the document, so its rectangle gives the place to click, one
             // pixel to the right to land in the text.
             QTest::mouseClick(
                 d.Memo1->viewport(), Qt::LeftButton, Qt::NoModifier,
                 d.Memo1->cursorRect(QTextCursor(d.Memo1->document())).center() + QPoint(1, 0));
             EXPECT_EQ("1 : 1", d.MemoPos->text());
             t.Key(Qt::Key_End, Qt::ControlModifier);
             // In the memo Enter is text and does not accept the dialog, so this row ends with a
             // click on OK. Each line break is stored as 0D0A.
             t.Key(Qt::Key_Return);
             EXPECT_TRUE(d.isVisible());
             t.Type("Третья");
             EXPECT_EQ("3 : 7", d.MemoPos->text());
             t.Click(d.BitBtn1);
         },
     .accepted = true,
     .bytes = "8FA5E0A2A0EF0D0A82E2AEE0A0EF0D0A92E0A5E2ECEF"},
    {.name = "MemoShorterThanItsMinimumIsRefused",
     .tag = 0xDF8105,
     .answers = {kOk},
     .script =
         [](F& t) {
             // One character is below the minimum of two. The memo keeps the focus after the
             // refusal, and Esc there still cancels the dialog.
             t.Retype("a");
             t.Click(t.dialog->BitBtn1);
             EXPECT_TRUE(t.dialog->isVisible());
             EXPECT_EQ(t.dialog->Memo1, QApplication::focusWidget());
             t.Key(Qt::Key_Escape);
         },
     .bytes = "8FA5E0A2A0EF0D0A82E2AEE0A0EF",
     .messages = {"Длина значения не менее 2 символов"}},
    {.name = "MemoTakesNoMoreThanItsInputLength",
     .tag = 0xDF8105,
     .script =
         [](F& t) {
             // 199 characters and a line break (CR LF) would be 201: the break goes again.
             t.Retype(QString(199, 'x'));
             t.Key(Qt::Key_Return);
             EXPECT_EQ(QString(199, 'x'), t.dialog->Memo1->toPlainText());
             // One place is left of the 200, so y fits and z is dropped. A single character still
             // goes in where the two-character break did not.
             t.Type("yz");
             EXPECT_EQ(QString(199, 'x') + "y", t.dialog->Memo1->toPlainText());
             t.Click(t.dialog->BitBtn1);
         },
     .accepted = true,
     .bytes = Repeat("78", 199) + "79"},
};

// Runs one table row: prepare, queue the answers, save the document, drive the dialog, then
// compare the outcome from several sides.
TEST_P(EditFormTable, Row) {
    const TEditRow& row = GetParam();
    if (row.prepare) {
        row.prepare(*this);
    }
    TTreeNode* node = Find(row.tag, row.instance);
    ASSERT_NE(nullptr, node);
    // Queued before the dialog opens, since a message box needs its answer while the script is
    // still running inside the modal loop.
    for (TDialogResult answer : row.answers) {
        ui.AnswerMessage(answer);
    }
    // Taken after prepare, so that only what the dialog does can make a difference.
    const TBytes documentBefore = SaveParameters();
    const bool accepted = Run(node, row.canChange, [&] { row.script(*this); });
    EXPECT_EQ(row.accepted, accepted);
    EXPECT_EQ(row.bytes, ToHex(Value(node)->bytes));
    // A cancelled dialog must leave the other items untouched too, which the comparison of one
    // item's bytes would not show.
    if (!accepted) {
        EXPECT_EQ(ToHex(documentBefore), ToHex(SaveParameters()));
    }
    // Holds for accepted rows as well: the dialog stores the bytes but does not mark the document
    // as modified.
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_EQ(row.messages, Messages());
    // Together with the message list this closes both sides: an answer left over means that an
    // expected question never came.
    EXPECT_EQ(0u, ui.UnusedAnswers());
    EXPECT_FALSE(EditorOpen());
}

INSTANTIATE_TEST_SUITE_P(Dialog, EditFormTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TEditRow>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, which limits how a row may be named.
                             return std::string(info.param.name);
                         });

using EditForm = EditFormFixture;

TEST_F(EditForm, ShowsNameTagAndCaption) {
    dialog->AllowChange(true);
    // Fills the dialog without showing it, which is enough for checking texts and the active page;
    // no modal loop or script is needed.
    dialog->SetItem(Value(Find(0xDF8106)), nullptr, true);
    EXPECT_EQ("Редактор параметров", dialog->windowTitle());
    EXPECT_EQ("Название   параметра:", dialog->Label1->text());
    EXPECT_EQ("Таймаут", dialog->stName->text());
    EXPECT_EQ("DF8106", dialog->stTag->text());
    EXPECT_EQ(dialog->tsFloatEdit, dialog->ActivePage());
    // With changes allowed the second button cancels; the view-only row finds it labelled as
    // closing instead.
    EXPECT_EQ("Отмена", dialog->BitBtn2->text());
    EXPECT_EQ("Добавить элемент в список", dialog->SpeedButton1->toolTip());
    // The next item resets the pages: no hint, no limit on the single line left behind.
    dialog->SetItem(Value(Find(0xDF8101)), nullptr, true);
    EXPECT_EQ(dialog->tsListBox, dialog->ActivePage());
    // The item before this one had limits and a painted hint, so text and background left over
    // from it would show here.
    EXPECT_EQ("", dialog->edFloaterHint->text().toStdString());
    EXPECT_FALSE(dialog->edFloaterHint->autoFillBackground());
}

TEST_F(EditForm, AnItemWithoutDescriptionEndsBeforeTheDialogShows) {
    // The tag is not in the loaded description. The exception must leave before the modal loop
    // starts; otherwise the call would block, as no script is queued to close the dialog.
    TValueRecord stray;
    stray.tag = 0xDF9999;
    EXPECT_THROW(dialog->EditItem(&stray, nullptr), std::exception);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(EditForm, ScreenshotOfEachPage) {
    struct TShot {
        uint32_t tag;
        QWidget* page;
        const char* file;
    };
    // Pairs each item with the page it must open, so the loop checks the choice of page and also
    // saves its picture.
    const TShot shots[] = {
        {0xDF8106, dialog->tsFloatEdit, "value_editor_line.png"},
        {0xDF8105, dialog->tsMemo, "value_editor_memo.png"},
        {0xDF8101, dialog->tsListBox, "value_editor_list.png"},
        {0xDF8104, dialog->tsRadioGroup, "value_editor_named_values.png"},
        {0xDF8103, dialog->tsCheckList, "value_editor_bits.png"},
    };
    dialog->AllowChange(true);
    for (const TShot& shot : shots) {
        // Names the picture in each failure message, as the assertions below are the same for all
        // five.
        SCOPED_TRACE(shot.file);
        dialog->SetItem(Value(Find(shot.tag)), nullptr, true);
        dialog->show();
        // A window that is not yet exposed may not have its final layout, so the picture waits for
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_EQ(shot.page, dialog->ActivePage());
        const QImage image = dialog->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(ScreenshotPath(shot.file)));
        // Hides the dialog before the next item is set, so each page goes through a fresh show().
        dialog->reject();
    }
}

// A full list refuses Add and says why under the list; the next item starts without that hint.
TEST_F(EditForm, ScreenshotOfAFullList) {
    dialog->AllowChange(true);
    dialog->SetItem(Value(Find(0xDF8102)), nullptr, true);
    dialog->show();
    // The dialog is shown without a modal loop here, so the test waits for the activation that
    // Run() otherwise takes care of.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
        // An ASSERT, because the next line sends a key to InplaceEditor(), which can be null while
        // no line has been edited.
        ASSERT_TRUE(EditorOpen());
        QTest::keyClick(dialog->InplaceEditor(), Qt::Key_Return);
    }
    QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(1u, ui.CallsOf(TCall::Beep).size());
    ASSERT_TRUE(dialog->listBHint->isVisible());
    EXPECT_EQ(kFullList, dialog->listBHint->text().toStdString());
    EXPECT_TRUE(dialog->listBHint->autoFillBackground());
    const QImage image = dialog->grab().toImage();
    EXPECT_TRUE(image.save(ScreenshotPath("value_editor_list_full.png")));
    dialog->reject();
    dialog->SetItem(Value(Find(0xDF8101)), nullptr, true);
    // The dialog is closed at this point, so isVisible() would be false in any case; only
    // isHidden() proves that the hint itself was switched off.
    EXPECT_TRUE(dialog->listBHint->isHidden());
    EXPECT_EQ("", dialog->listBHint->text().toStdString());
}

}  // namespace
