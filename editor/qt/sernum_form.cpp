/*
 * Builds a dialog with two pages, a list of serial numbers and an entry form, and moves between
 * them in code. The widgets only show and collect text, while list_ holds the entries, checks the
 * fields and writes the file. Button clicks and keys end in the same click methods, run through
 * RunGuarded because PointTo reports a missing field by throwing. Rows and combo box indexes are
 * handed to list_ as they are, so the widgets must keep its order. The lists are filled when the
 * dialog is shown, not when it is constructed.
 */
#include "editor/qt/sernum_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/model/app_exception.h"
#include "editor/device/device_session.h"
#include "editor/form/korvel_form.h"
#include "editor/qt/error_display.h"
#include "editor/qt/qt_text.h"
#include "editor/qt/upper_case_edit.h"
#include "editor/model/ui_services.h"

namespace {

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);  // Enter belongs to the dialog, whatever has the focus
    return button;
}

}  // namespace

// Only builds and connects the widgets. Both combo boxes stay empty until FormShow fills them from
// the settings.
TSernumForm::TSernumForm(TKorvelForm& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName("SernumForm");
    setWindowTitle("Список серийных номеров криптооборудования");
    auto* layout = new QVBoxLayout(this);

    auto* head = new QGridLayout;
    cbTerbank = new QComboBox(this);
    cbTerbank->setObjectName("cbTerbank");
    cbTerbank->setMinimumContentsLength(24);
    auto* bankLabel = new QLabel("Тербанк:", this);
    bankLabel->setBuddy(cbTerbank);
    edPelkar = new QLineEdit(this);
    edPelkar->setObjectName("edPelkar");
    // With a mask set, text() leaves the blanks out, so typing 1 and 2 gives "12", not "12__".
    edPelkar->setInputMask("0000;_");  // four digits, each optional
    edPelkar->setFixedWidth(edPelkar->fontMetrics().horizontalAdvance("00000") + 16);
    auto* branchLabel = new QLabel("Номер ПЕЛКАР:", this);
    branchLabel->setBuddy(edPelkar);
    head->addWidget(bankLabel, 0, 0);
    head->addWidget(cbTerbank, 0, 1);
    head->addWidget(branchLabel, 1, 0);
    head->addWidget(edPelkar, 1, 1, Qt::AlignLeft);
    head->setColumnStretch(1, 1);
    layout->addLayout(head);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // The user has no tabs to click, so the add page is reached only through AddSNBtnClick, which
    // clears its fields first.
    PageControl1->tabBar()->setVisible(false);

    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    tsSNList = new QWidget;
    tsSNList->setObjectName("tsSNList");
    auto* listLayout = new QVBoxLayout(tsSNList);
    lbSerNum = new QListWidget(tsSNList);
    lbSerNum->setObjectName("lbSerNum");
    auto* listLabel = new QLabel("Серийные номера оборудования:", tsSNList);
    listLabel->setBuddy(lbSerNum);
    listLayout->addWidget(listLabel);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(lbSerNum, 1);
    auto* listButtons = new QVBoxLayout;
    AddSNBtn = Button("AddSNBtn", "Добавить", tsSNList);
    DelSNBtn = Button("DelSNBtn", "Удалить", tsSNList);
    listButtons->addWidget(AddSNBtn);
    listButtons->addWidget(DelSNBtn);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    listLayout->addLayout(listRow);
    PageControl1->addTab(tsSNList, "Серийные номера");

    tsAddSN = new QWidget;
    tsAddSN->setObjectName("tsAddSN");
    auto* addLayout = new QGridLayout(tsAddSN);
    cbModel = new QComboBox(tsAddSN);
    cbModel->setObjectName("cbModel");
    auto* modelLabel = new QLabel("Модель:", tsAddSN);
    modelLabel->setBuddy(cbModel);
    edSN = new QLineEdit(tsAddSN);
    edSN->setObjectName("edSN");
    edSN->setMaxLength(static_cast<int>(kSerialEntryLength));
    auto* serialLabel = new QLabel("Внутренний серийный номер:", tsAddSN);
    serialLabel->setBuddy(edSN);
    PPReadBtn = Button("PPReadBtn", "Прочитать", tsAddSN);
    PPReadBtn->setToolTip("Прочитать сериный номер из подключенного устройства");
    addLayout->addWidget(modelLabel, 0, 0, 1, 2);
    addLayout->addWidget(cbModel, 1, 0, 1, 2);
    addLayout->addWidget(serialLabel, 2, 0, 1, 2);
    addLayout->addWidget(edSN, 3, 0);
    addLayout->addWidget(PPReadBtn, 3, 1);
    addLayout->setRowStretch(4, 1);
    addLayout->setColumnStretch(0, 1);
    PageControl1->addTab(tsAddSN, "Добавление номера");
    layout->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    AcceptBtn = Button("AcceptBtn", "OK", this);
    CancelBtn = Button("CancelBtn", "Отмена", this);
    buttons->addWidget(AcceptBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // The field shows and keeps upper case, typed or set.
    connect(edSN, &QLineEdit::textChanged, this, [this] { ShowInUpperCase(edSN); });
    // The click methods run inside RunGuarded because exceptions such as the one from PointTo must
    // not pass through Qt's signal and event code.
    connect(AddSNBtn, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { AddSNBtnClick(); }); });
    connect(DelSNBtn, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { DelSNBtnClick(); }); });
    connect(AcceptBtn, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { AcceptBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { CancelBtnClick(); }); });
    connect(PPReadBtn, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { PPReadBtnClick(); }); });
    // The filter sits on the list alone, so Delete pressed in a text field still edits the text
    // there.
    lbSerNum->installEventFilter(this);
    resize(440, 340);
}

void TSernumForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. Running FormShow then would clear the list the user is working on.
    if (!event->spontaneous()) {
        RunGuarded([this] { FormShow(); });
    }
}

void TSernumForm::FormShow() {
    PageControl1->tabBar()->setVisible(false);
    PageControl1->setCurrentWidget(tsSNList);
    // Comes before the loops below, which read the models and banks from list_.
    list_.Start(form_.Settings);
    cbModel->clear();
    // Items are added in the order of list_.Models(), because AddEntry passes the bare combo index
    // back to list_. Sorting or filtering the box would select the wrong model; the same holds for
    // the banks below.
    for (const TPinPadModel& model : list_.Models()) {
        cbModel->addItem(Q(model.name), QChar(model.letter));
    }
    // An empty combo box selects the first item added to it. Resetting to -1 makes the user
    // choose, and list_ sees -1 as long as nothing is chosen.
    cbModel->setCurrentIndex(-1);
    cbTerbank->clear();
    for (const TTerritorialBank& bank : list_.Banks()) {
        cbTerbank->addItem(Q(bank.name), bank.code);
    }
    cbTerbank->setCurrentIndex(-1);
    lbSerNum->clear();
}

void TSernumForm::AddSNBtnClick() {
    cbModel->setCurrentIndex(-1);
    edSN->clear();
    PageControl1->setCurrentWidget(tsAddSN);
    cbModel->setFocus();
}

void TSernumForm::DelSNBtnClick() {
    QListWidgetItem* item = lbSerNum->currentItem();
    // An item can be current without being selected, and then nothing is deleted.
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    // The row doubles as the index into list_, so the entry goes first and the widget item only if
    // list_ agreed. Deleting the item takes it out of the widget, which keeps later rows in step.
    if (list_.Delete(static_cast<size_t>(lbSerNum->row(item)))) {
        delete item;
    }
}

// Focus moves before the throw, so the cursor is already in the right field when the message
// appears. Where there is no message it beeps and returns normally, so callers must still stop by
// themselves.
void TSernumForm::PointTo(TSerialMissing missing) {
    switch (missing) {
        case TSerialMissing::Nothing:
            return;
        case TSerialMissing::Model:
            cbModel->setFocus();
            break;
        case TSerialMissing::SerialNumber:
            edSN->setFocus();
            break;
        case TSerialMissing::Bank:
            cbTerbank->setFocus();
            break;
        case TSerialMissing::Branch:
            edPelkar->setFocus();
            break;
    }
    if (const char* message = SerialMissingMessage(missing)) {
        throw EPlainException(message);
    }
    UiServices().Beep(TBeepKind::Error);
}

void TSernumForm::AddEntry() {
    const TSerialMissing missing = list_.Add(cbModel->currentIndex(), edSN->text().toStdString());
    if (missing != TSerialMissing::Nothing) {
        PointTo(missing);
        return;
    }
    const TSerialEntry& added = list_.Entries().back();
    // Constructing the item with the list as parent appends it at the end, matching the new
    // entry's place at the back of list_.
    auto* item = new QListWidgetItem(Q(added.entry), lbSerNum);
    item->setData(Qt::UserRole, added.model);
    PageControl1->setCurrentWidget(tsSNList);
    lbSerNum->setCurrentItem(item);
    lbSerNum->setFocus();
}

// OK depends on the page: on the add page it stores the entry and returns to the list, and only on
// the list page can it close the dialog.
void TSernumForm::AcceptBtnClick() {
    if (PageControl1->currentWidget() == tsAddSN) {
        AddEntry();
    } else if (FormCloseQuery()) {
        accept();
    }
}

// On the add page this only goes back to the list. Text left in the fields does no harm, since
// AddSNBtnClick clears them before the page is shown again.
void TSernumForm::CancelBtnClick() {
    if (PageControl1->currentWidget() == tsAddSN) {
        PageControl1->setCurrentWidget(tsSNList);
        lbSerNum->setFocus();
    } else {
        reject();
    }
}

// A missing field that has a message leaves by exception from PointTo; false is returned after a
// beep or a failed write.
bool TSernumForm::FormCloseQuery() {
    const TSerialMissing missing =
        list_.CloseQuery(cbTerbank->currentIndex(), edPelkar->text().toStdString());
    if (missing != TSerialMissing::Nothing) {
        PointTo(missing);
        return false;
    }
    // Written before the dialog closes, so a file that cannot take the list keeps the entries.
    return WriteSerialFile(SerialFilePath);
}

bool TSernumForm::WriteSerialFile(const std::string& path) {
    return list_.WriteFile(path, cbTerbank->currentIndex(), edPelkar->text().toStdString(),
                           form_.Settings.Encoding());
}

std::vector<TSerialEntry> TSernumForm::Entries() const {
    return list_.Entries();
}

void TSernumForm::PPReadBtnClick() {
    // Nothing is dispatched while the device is awaited: the dialog must not run a second read.
    TDeviceSession session(form_, {.waitCursor = true, .suppressPump = 1});
    const std::string serial = ReadDeviceSerialNumber(session);
    // Setting the text fires textChanged, so a serial read from the device is put in upper case
    // like a typed one. Both fields change only after the read has returned, so an exception from
    // it leaves them as they were.
    edSN->setText(Q(SerialFieldText(serial.data(), serial.size())));
    // Looks the model up by the serial as read, not by the field's text, which setMaxLength may
    // have cut.
    cbModel->setCurrentIndex(list_.ModelOfSerial(serial));
}

// Handles these keys itself because QDialog would close on Escape even from the add page, losing
// the whole list instead of one unfinished entry.
void TSernumForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunGuarded([this] { AcceptBtnClick(); });
            return;
        case Qt::Key_Escape:
            RunGuarded([this] { CancelBtnClick(); });
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool TSernumForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbSerNum && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert) {
            RunGuarded([this] { AddSNBtnClick(); });
            // Returning true consumes the key, so the list widget does not handle it as well.
            return true;
        }
        if (key == Qt::Key_Delete) {
            RunGuarded([this] { DelSNBtnClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
