// The main window driven from the keyboard alone, offscreen: after every editing command the data
// tree holds the focus with the document's focused node as its current row; the element chooser
// opens with nothing current, so the first Down takes the first entry; every menu entry and item
// has a letter of its own, F10 opens the first menu, and the actions keep their captions.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "editor/qt/add_item_dialog.h"
#include "editor/qt/edit_form.h"
#include "editor/qt/menu_mnemonics.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tree_model.h"
#include "editor/tests/support/editing_description.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// A key as the user types it: to whatever holds the keyboard focus.
void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(nullptr, focused);
    QTest::keyClick(focused, key, modifiers);
}

// A letter typed on a Russian keyboard layout.
void TypeLetter(QWidget* widget, QChar letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(letter.toUpper().unicode()),
                        QString(letter), modifiers);
}

// The value editor's single line gets the text and the dialog is closed with the key.
void TypeValue(QDialog* dialog, const QString& text, Qt::Key close) {
    auto* editor = qobject_cast<TEditForm*>(dialog);
    ASSERT_NE(nullptr, editor);
    editor->edFloater->setText(text);
    QTest::keyClick(editor->edFloater, close);
}

// The rows drive the fixture from outside: its members are public.
class KeyboardWindow : public ::testing::Test {
  public:
    KeyboardWindow() {
        WriteBytes(f.dir.File("korvel.tli"), EditingDescription());
        WriteBytes(f.dir.File("edit.tlv"), EditingParameters());
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("edit.tlv"), TMergeMode::Replace);
        view = f.window->vstTagTree;
        model = static_cast<TTreeModel*>(view->model());
        view->expandAll();
        Activate();
    }
    // As the window manager does when a dialog over the window closes.
    void Activate() {
        QApplication::setActiveWindow(f.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    }
    QModelIndex Row(int group, int row) const {
        return model->index(row, 0, model->index(group, 0, QModelIndex()));
    }
    void Select(const QModelIndex& index) {
        view->setCurrentIndex(index);
        f.window->UpdateActions();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(f.window.get(), key, modifiers);
    }

    TWindowFixture f;
    TDataTreeView* view = nullptr;
    TTreeModel* model = nullptr;
};

struct TCommandRow {
    const char* name;
    std::function<void(KeyboardWindow&)> command;
    // The row the focus ends on: group and row ({-1, -1} none).
    int group = 0;
    int row = 0;
};

class EditingCommandFocus : public KeyboardWindow,
                            public ::testing::WithParamInterface<TCommandRow> {};

// The command starts on the terminal group's first row while the tag check box holds the focus.
TEST_P(EditingCommandFocus, TheDataTreeHoldsTheFocus) {
    const TCommandRow& row = GetParam();
    Select(Row(0, 0));
    f.window->ShowTagsBox->setFocus();
    row.command(*this);
    Activate();
    EXPECT_EQ(0u, f.ui.UnusedAnswers());
    EXPECT_EQ(view, QApplication::focusWidget());
    TTreeNode* focused = f.Form().vstTagTree.FocusedNode();
    const QModelIndex expected = row.group < 0 ? QModelIndex() : Row(row.group, row.row);
    EXPECT_EQ(expected, view->currentIndex().siblingAtColumn(0));
    EXPECT_EQ(model->NodeAt(expected), focused);
    if (expected.isValid()) {
        EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
        EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(expected)));
    }
    // The keys work at once: Down moves on from the focused row.
    Type(Qt::Key_Down);
    EXPECT_EQ(model->NodeAt(view->currentIndex()), f.Form().vstTagTree.FocusedNode());
    EXPECT_NE(focused, f.Form().vstTagTree.FocusedNode());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EditingCommandFocus,
    ::testing::Values(
        TCommandRow{.name = "Delete",
                    .command =
                        [](KeyboardWindow& t) {
                            t.f.ui.AnswerMessage(TDialogResult::Yes);
                            t.Press(Qt::Key_Delete);
                        }},
        TCommandRow{.name = "Edit",
                    .command =
                        [](KeyboardWindow& t) {
                            OnNextDialog([](QDialog* d) { TypeValue(d, "Офис", Qt::Key_Return); });
                            t.Press(Qt::Key_F4);
                        }},
        TCommandRow{.name = "EditCancelled",
                    .command =
                        [](KeyboardWindow& t) {
                            OnNextDialog([](QDialog* d) { TypeValue(d, "Офис", Qt::Key_Escape); });
                            t.Press(Qt::Key_F4);
                        }},
        TCommandRow{.name = "AddFocusesTheNewItem",
                    .command =
                        [](KeyboardWindow& t) {
                            OnNextDialog([](QDialog* chooser) {
                                OnNextDialog([](QDialog* d) { TypeValue(d, "3", Qt::Key_Return); });
                                Type(Qt::Key_Down);  // "Порт"
                                Type(Qt::Key_Return);
                            });
                            t.Press(Qt::Key_Insert);
                        },
                    .row = 3},
        TCommandRow{.name = "CopyAndPaste",
                    .command =
                        [](KeyboardWindow& t) {
                            t.Press(Qt::Key_C, Qt::ControlModifier);
                            t.f.window->ShowTagsBox->setFocus();
                            t.f.window->UpdateActions();
                            t.Press(Qt::Key_V, Qt::ControlModifier);
                        }},
        TCommandRow{.name = "SelectionMode",
                    .command = [](KeyboardWindow& t) { t.Press(Qt::Key_B, Qt::AltModifier); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A required pass cancelled after it committed a value removes the new item: the focus is where
// the command started, in the tree and in the document alike, and the commands on it work.
TEST_F(KeyboardWindow, ACancelledRequiredPassLeavesTheFocusWhereItWas) {
    const QModelIndex cards = model->index(1, 0, QModelIndex());
    Select(cards);
    const int rows = model->rowCount(cards);
    OnNextDialog([](QDialog* chooser) {
        OnNextDialog([](QDialog* number) {
            OnNextDialog([](QDialog* kind) { TypeValue(kind, "", Qt::Key_Escape); });
            TypeValue(number, "7", Qt::Key_Return);
        });
        Type(Qt::Key_Down);  // "Карта"
        Type(Qt::Key_Return);
    });
    Press(Qt::Key_Insert, Qt::ShiftModifier);
    Activate();
    EXPECT_EQ(rows, model->rowCount(cards));
    EXPECT_EQ(view, QApplication::focusWidget());
    EXPECT_EQ(cards, view->currentIndex().siblingAtColumn(0));
    EXPECT_EQ(model->NodeAt(cards), f.Form().vstTagTree.FocusedNode());
    f.window->UpdateActions();
    EXPECT_TRUE(f.window->Action(TActionId::ItemNewChild)->isEnabled());
    EXPECT_TRUE(f.window->Action(TActionId::ClipCopy)->isEnabled());
}

struct TChooserRow {
    const char* name;
    std::vector<Qt::Key> keys;
    int chosen;  // the entry selected after the keys (-1 none)
};

class ChooserKeys : public KeyboardWindow, public ::testing::WithParamInterface<TChooserRow> {};

// The chooser opens with no entry selected and none current; the keys pick as a list box's do.
TEST_P(ChooserKeys, PickFromTheFirstEntry) {
    Select(Row(0, 0));
    int current = -2;
    int chosen = -2;
    bool focused = false;
    OnNextDialog([&](QDialog* dialog) {
        auto* chooser = qobject_cast<TAddItemDialog*>(dialog);
        ASSERT_NE(nullptr, chooser);
        focused = QApplication::focusWidget() == chooser->cbType;
        current = chooser->cbType->currentRow();
        for (Qt::Key key : GetParam().keys) {
            Type(key);
        }
        const QList<QListWidgetItem*> selected = chooser->cbType->selectedItems();
        chosen = selected.isEmpty() ? -1 : chooser->cbType->row(selected.first());
        Type(Qt::Key_Escape);
    });
    Press(Qt::Key_Insert);
    EXPECT_TRUE(focused);
    EXPECT_EQ(-1, current);
    EXPECT_EQ(GetParam().chosen, chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChooserKeys,
    ::testing::Values(TChooserRow{"None", {}, -1}, TChooserRow{"Down", {Qt::Key_Down}, 0},
                      TChooserRow{"Home", {Qt::Key_Home}, 0},
                      TChooserRow{"DownDown", {Qt::Key_Down, Qt::Key_Down}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A chooser of one entry: Enter with nothing chosen says so, the first Down chooses the entry.
TEST_F(KeyboardWindow, AChooserOfOneEntryTakesItWithDownAndEnter) {
    WriteBytes(f.dir.File("with-port.tlv"), Cat({EditingParameters(), Tlv(0xDF8104, U8(1))}));
    f.Form().OpenDocumentFile(f.dir.File("with-port.tlv"), TMergeMode::Replace);
    view->expandAll();
    Select(Row(0, 0));
    f.ui.AnswerMessage(TDialogResult::Ok);
    QStringList offered;
    bool stayed = false;
    OnNextDialog([&](QDialog* dialog) {
        auto* chooser = qobject_cast<TAddItemDialog*>(dialog);
        ASSERT_NE(nullptr, chooser);
        for (int i = 0; i < chooser->cbType->count(); ++i) {
            offered << chooser->cbType->item(i)->text();
        }
        Type(Qt::Key_Return);
        stayed = chooser->isVisible();
        OnNextDialog([](QDialog* editor) { TypeValue(editor, "4", Qt::Key_Return); });
        Type(Qt::Key_Down);
        Type(Qt::Key_Return);
    });
    Press(Qt::Key_Insert);
    EXPECT_EQ(QStringList({"Модель"}), offered);
    EXPECT_TRUE(stayed);
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Не выбран элемент", messages[0].text);
    EXPECT_EQ("Модель", view->currentIndex().siblingAtColumn(0).data().toString());
    EXPECT_EQ("4", view->currentIndex().siblingAtColumn(1).data().toString());
}

// ---- Menus ----

struct TMenuTexts {
    QStringList items;   // as the user reads them
    QStringList marked;  // as the menu holds them, with the markers
};

std::vector<TMenuTexts> MenusOf(QWidget* container) {
    std::vector<TMenuTexts> menus;
    TMenuTexts own;
    for (QAction* action : container->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        own.items << MenuCaption(action->text());
        own.marked << action->text();
        if (action->menu() != nullptr) {
            for (TMenuTexts& sub : MenusOf(action->menu())) {
                menus.push_back(sub);
            }
        }
    }
    menus.insert(menus.begin(), own);
    return menus;
}

// Every entry of every menu has one marker, on a letter of its own within its menu; what the
// user reads is the caption the window gives the item, and the actions keep their captions.
TEST_F(KeyboardWindow, EveryMenuItemHasALetterOfItsOwn) {
    std::vector<TMenuTexts> menus = MenusOf(f.window->menuBar());
    for (TMenuTexts& menu : MenusOf(f.window->PopupMenu)) {
        menus.push_back(menu);
    }
    ASSERT_EQ(6u, menus.size());  // the bar, its two menus, the speeds; the popup, its Add menu
    for (const TMenuTexts& menu : menus) {
        SCOPED_TRACE(menu.items.join(", ").toStdString());
        std::set<QChar> letters;
        for (const QString& text : menu.marked) {
            const QString shown = text.section(QLatin1Char('\t'), 0, 0);
            const qsizetype marker = shown.indexOf(QLatin1Char('&'));
            ASSERT_GE(marker, 0) << text.toStdString();
            EXPECT_EQ(marker, shown.lastIndexOf(QLatin1Char('&'))) << text.toStdString();
            EXPECT_TRUE(letters.insert(shown[marker + 1].toUpper()).second) << text.toStdString();
        }
    }
    EXPECT_EQ(QStringList({"Параметры", "Ввести ключи", "Сервис"}), menus[0].items);
    EXPECT_EQ(QStringList({"&Параметры", "&Ввести ключи", "&Сервис"}), menus[0].marked);
    EXPECT_EQ(QStringList({"Открыть", "Создать", "Сохранить", "Сохранить как",
                           "Загрузить в терминал", "Считать из терминала", "Выход"}),
              menus[1].items);
    EXPECT_EQ("&Открыть\tF3", menus[1].marked[0]);
    EXPECT_EQ("Со&хранить\tF2", menus[1].marked[2]);
    EXPECT_EQ("Сохранить &как\tShift+F2", menus[1].marked[3]);
    EXPECT_EQ(QStringList({"Сбор серийных номеров", "Лог терминала", "Порт: COM 1", "Скорость",
                           "Тэги", "О программе..."}),
              menus[2].items);
    EXPECT_EQ(QStringList({"9600", "115200"}), menus[3].items);
    EXPECT_EQ(QStringList({"Загрузить элемент", "Изменить", "Удалить", "Добавить", "Копировать",
                           "Вставить"}),
              menus[4].items);
    EXPECT_EQ(QStringList({"Добавить", "Добавить вложенный"}), menus[5].items);
    // The actions themselves, which the tool bar and the panel show, have no marker.
    for (const TActionInfo& info : kActions) {
        EXPECT_EQ(QString::fromUtf8(info.caption), f.window->Action(info.id)->text());
    }
    EXPECT_EQ("Порт: COM 1", f.window->COM11->text());
}

// A caption that changes keeps the menu's letters unique: the edit item reads "Просмотр" on a
// DISABLE EDIT item, and its letter follows.
TEST_F(KeyboardWindow, ACaptionThatChangesGetsItsLetterAgain) {
    Select(Row(0, 2));  // "Серийный номер", DISABLE EDIT
    ASSERT_EQ("Просмотр", f.window->Action(TActionId::ItemEdit)->text());
    const QStringList items = MenusOf(f.window->PopupMenu)[0].marked;
    EXPECT_EQ("&Просмотр\tF4", items.value(1));
    f.window->COM11->setText("Порт: COM 12");
    EXPECT_EQ("&Порт: COM 12", MenusOf(f.window->menuBar())[2].marked.value(2));
}

// F10 opens the first menu; its letter runs the item, whose action runs the command.
TEST_F(KeyboardWindow, F10OpensTheFirstMenuAndALetterRunsItsItem) {
    Press(Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(f.window->ParametersMenu, QApplication::activePopupWidget());
    EXPECT_TRUE(f.window->ParametersMenu->grab().toImage().save(ScreenshotPath("menu.png")));
    f.ui.CancelFileDialog();
    TypeLetter(QApplication::activePopupWidget(), QChar(0x043E));  // "о": Открыть
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(1u, f.ui.CallsOf(TCall::OpenDialog).size());
    Activate();
    // Alt and the letter of a bar entry open its menu.
    TypeLetter(f.window.get(), QChar(0x0421), Qt::AltModifier);  // "С": Сервис
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(f.window->ServiceMenu, QApplication::activePopupWidget());
    QApplication::activePopupWidget()->close();
}

// While a device command runs the menus are locked: F10 opens none.
TEST_F(KeyboardWindow, F10OpensNoLockedMenu) {
    f.Form().Busy = 1;
    f.window->ApplyBusyState();
    Press(Qt::Key_F10);
    QCoreApplication::processEvents();
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    f.Form().Busy = 0;
    f.window->ApplyBusyState();
}

// A menu's letters go to the first letters of words before the others, and never twice.
TEST(MenuMnemonics, LettersOfTheirOwn) {
    struct TRow {
        QString caption;
        QString marked;
    };
    QString taken;
    const TRow rows[] = {
        {"Сохранить", "&Сохранить"},
        {"Создать", "С&оздать"},
        {"Сохранить как", "Сохранить &как"},
        {"R&D", "&R&&D"},
        {"9600", "&9600"},
        {"...", "..."},
        {"сок", "сок"},
    };
    for (const TRow& row : rows) {
        EXPECT_EQ(row.marked, WithMnemonic(row.caption, taken)) << row.caption.toStdString();
        EXPECT_EQ(row.caption, MenuCaption(row.marked)) << row.caption.toStdString();
    }
    EXPECT_EQ("СОКR9", taken);
    EXPECT_EQ("Открыть", MenuCaption("&Открыть\tF3"));
}

}  // namespace
