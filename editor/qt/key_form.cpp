#include "editor/qt/key_form.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "editor/model/app_exception.h"
#include "editor/device/device_session.h"
#include "editor/device/key_entry.h"
#include "editor/device/key_loading.h"
#include "editor/form/korvel_form.h"
#include "editor/model/on_exit.h"
#include "editor/qt/error_display.h"
#include "editor/qt/upper_case_edit.h"
#include "editor/model/ui_services.h"
#include "terminal/key_block.h"

namespace {

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLabel* Label(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The field's text as bytes; the caller wipes it when it held key digits.
std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

TKeyForm::TKeyForm(TKorvelForm& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName("KeyForm");
    setWindowTitle("Загрузка ключей");
    auto* layout = new QVBoxLayout(this);

    auto* choices = new QHBoxLayout;
    rgKeyType = new QGroupBox("Тип ключа", this);
    rgKeyType->setObjectName("rgKeyType");
    KeyTypeButtons = new QButtonGroup(this);
    auto* typeLayout = new QVBoxLayout(rgKeyType);
    int id = 0;
    for (const char* caption : {"PIN", "MAC", "KLK"}) {
        auto* radio = new QRadioButton(caption, rgKeyType);
        radio->setObjectName(QString("rbKeyType%1").arg(id));
        KeyTypeButtons->addButton(radio, id++);
        typeLayout->addWidget(radio);
    }
    rgLen = new QGroupBox("Длина ключа", this);
    rgLen->setObjectName("rgLen");
    LenButtons = new QButtonGroup(this);
    auto* lenLayout = new QVBoxLayout(rgLen);
    id = 0;
    for (const char* caption : {"одинарная (DES)", "двойная (Triple-DES)"}) {
        auto* radio = new QRadioButton(caption, rgLen);
        radio->setObjectName(QString("rbLen%1").arg(id));
        LenButtons->addButton(radio, id++);
        lenLayout->addWidget(radio);
    }
    lenLayout->addStretch(1);
    choices->addWidget(rgKeyType);
    choices->addWidget(rgLen, 1);
    layout->addLayout(choices);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* grid = new QGridLayout;
    edVer = new QLineEdit(this);
    edVer->setObjectName("edVer");
    edVer->setMaxLength(2);
    edVer->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,2}"), edVer));
    edVer->setFixedWidth(edVer->fontMetrics().horizontalAdvance("000") + 16);
    auto* versionLabel = Label("Label8", "Версия ключа:", this);
    versionLabel->setBuddy(edVer);
    grid->addWidget(versionLabel, 0, 0);
    grid->addWidget(edVer, 0, 1, Qt::AlignLeft);

    Label10 = Label("Label10", "Серийный номер ПИН-пада:", this);
    Edit4 = new QLineEdit(this);
    Edit4->setObjectName("Edit4");
    Edit4->setMaxLength(static_cast<int>(kSerialFieldLength));
    Label10->setBuddy(Edit4);
    btnReadSN = Button("btnReadSN", "<<<", this);
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(Edit4, 1);
    serialRow->addWidget(btnReadSN);
    grid->addWidget(Label10, 1, 0);
    grid->addLayout(serialRow, 1, 1, 1, 4);
    // Hidden for a PIN or MAC key, the row keeps its room: the dialog never changes its size
    // under the mouse.
    for (QWidget* widget : {static_cast<QWidget*>(Label10), static_cast<QWidget*>(Edit4),
                            static_cast<QWidget*>(btnReadSN)}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }

    grid->addWidget(Label("Label4", "КЗ ANSI", this), 2, 4, Qt::AlignCenter);
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString("Edit%1").arg(i + 1));
        edit->setFont(fixed);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(34, '0')));
        // Left, a component shows as asterisks.
        edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
        edit->installEventFilter(this);
        auto* caption = new QLabel(QString("Компонента %1:").arg(i + 1), this);
        caption->setBuddy(edit);
        auto* length = new QLabel("0", this);
        length->setObjectName(QString("stLen%1").arg(i + 1));
        length->setMinimumWidth(length->fontMetrics().horizontalAdvance("000"));
        auto* check = new QLabel(this);
        check->setObjectName(QString("stA%1").arg(i + 1));
        check->setFont(fixed);
        check->setMinimumWidth(check->fontMetrics().horizontalAdvance("00000"));
        check->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(caption, 3 + i, 0);
        grid->addWidget(edit, 3 + i, 1, 1, 2);
        grid->addWidget(length, 3 + i, 3);
        grid->addWidget(check, 3 + i, 4);
        components_[static_cast<size_t>(i)] = edit;
        lengths_[static_cast<size_t>(i)] = length;
        checkValues_[static_cast<size_t>(i)] = check;
        connect(edit, &QLineEdit::textChanged, this,
                [this, i] { RunGuarded([this, i] { EditChange(i); }); });
    }
    Edit1 = components_[0];
    Edit2 = components_[1];
    Edit3 = components_[2];
    stLen1 = lengths_[0];
    stLen2 = lengths_[1];
    stLen3 = lengths_[2];
    stA1 = checkValues_[0];
    stA2 = checkValues_[1];
    stA3 = checkValues_[2];
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    StatusLabel = Label("StatusLabel", "", this);
    layout->addWidget(StatusLabel);

    auto* buttons = new QHBoxLayout;
    BitBtn3 = Button("BitBtn3", "Новый ключ", this);
    BitBtn1 = Button("BitBtn1", "Загрузить", this);
    BitBtn1->setDefault(true);
    BitBtn2 = Button("BitBtn2", "Выход", this);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(KeyTypeButtons, &QButtonGroup::idClicked, this,
            [this] { RunGuarded([this] { rgKeyTypeClick(); }); });
    connect(LenButtons, &QButtonGroup::idClicked, this,
            [this] { RunGuarded([this] { rgLenClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SpeedButton1Click(); }); });
    connect(btnReadSN, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnReadSNClick(); }); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TKeyForm::~TKeyForm() {
    EmptyComponents();
}

void TKeyForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        RunGuarded([this] { FormShow(); });
    }
}

void TKeyForm::done(int result) {
    EmptyComponents();
    QDialog::done(result);
}

void TKeyForm::FormShow() {
    Apply(state_.Show());
}

void TKeyForm::SpeedButton1Click() {
    ResetKeyForm(true);
}

void TKeyForm::rgLenClick() {
    Apply(state_.SelectLength(LenButtons->checkedId()));
}

void TKeyForm::rgKeyTypeClick() {
    Apply(state_.SelectKeyType(KeyTypeButtons->checkedId()));
}

int TKeyForm::KeyHexLength() const {
    return state_.ComponentLength();
}

void TKeyForm::ResetKeyForm(bool klk) {
    Apply(state_.Reset(klk));
}

void TKeyForm::Apply(const TKeyFormStep& step) {
    if (step.versionEmptied) {
        edVer->clear();
    }
    if (step.keyStarted) {
        Edit4->clear();
    }
    if (step.componentCut) {
        UiServices().Beep(TBeepKind::Error);
    }
    ShowComponents();
    if (QAbstractButton* type = KeyTypeButtons->button(state_.KeyType())) {
        type->setChecked(true);
    }
    if (QAbstractButton* length = LenButtons->button(state_.LengthChoice())) {
        length->setChecked(true);
    }
    rgLen->setEnabled(state_.LengthChoiceEnabled());
    const bool showSerial = state_.SerialRowShown();
    Label10->setVisible(showSerial);
    Edit4->setVisible(showSerial);
    btnReadSN->setVisible(showSerial);
    if (step.keyStarted) {
        edVer->setFocus();
    }
}

void TKeyForm::ShowComponents() {
    for (int i = 0; i < kKeyComponentCount; ++i) {
        const TKeyComponentState& shown = state_.Component(i);
        QLineEdit* edit = components_[static_cast<size_t>(i)];
        const auto length = static_cast<int>(shown.length);
        if (edit->text().size() > length) {  // emptied, or cut before a wrong character
            const QSignalBlocker blocker(edit);
            edit->setText(edit->text().left(length));  // unlike clear(), keeps no undo step
            edit->setCursorPosition(length);
        }
        edit->setMaxLength(state_.ComponentLength());
        edit->setEchoMode(shown.masked ? QLineEdit::Password : QLineEdit::Normal);
        checkValues_[static_cast<size_t>(i)]->setText(QString::fromStdString(shown.checkValue));
        lengths_[static_cast<size_t>(i)]->setNum(length);
    }
    BitBtn1->setEnabled(state_.LoadEnabled());
}

void TKeyForm::SetKeyStatus(const std::string& text) {
    StatusLabel->setText(QString::fromStdString(text));
    StatusLabel->repaint();
}

void TKeyForm::CheckPinPadSerial() {
    if (Edit4->text().isEmpty()) {
        return;
    }
    SetKeyStatus(kSerialCheckStatus);
    try {
        LoadProcedure(true);
    } catch (...) {
        SetKeyStatus("");
        throw;
    }
    SetKeyStatus("");
}

void TKeyForm::EditChange(int index) {
    QLineEdit* edit = components_[static_cast<size_t>(index)];
    ShowInUpperCase(edit);
    if (state_.ChecksSerialFirst(index, static_cast<size_t>(edit->text().size()))) {
        try {
            CheckPinPadSerial();
        } catch (...) {
            EmptyComponent(index);
            throw;
        }
    }
    CheckComponent(index);
}

void TKeyForm::EditExit(int index) {
    state_.LeaveComponent(index);
    ShowComponents();
}

void TKeyForm::CheckComponent(int index) {
    std::string text = TextOf(components_[static_cast<size_t>(index)]);
    const TKeyFormStep step = state_.EditComponent(index, text);
    WipeText(text);
    Apply(step);
}

void TKeyForm::EmptyComponent(int index) {
    state_.EmptyComponent(index);
    ShowComponents();
}

void TKeyForm::EmptyComponents() {
    state_.EmptyComponents();
    ShowComponents();
}

void TKeyForm::BitBtn1Click() {
    LoadProcedure(false);
}

void TKeyForm::LoadProcedure(bool checkOnly) {
    TKeyLoadRequest request;
    request.keyType = KeyTypeButtons->checkedId();
    if (request.keyType == kKeyTypeKlk) {
        request.keptSerial = KeptSerialCharacters(TextOf(Edit4));
        if (request.keptSerial.size() < kMinKeptSerialLength) {
            Edit4->setFocus();
            throw EPlainException(kKeyBadSerialInput);
        }
    }
    const int version = KeyVersion(TextOf(edVer));
    if (version == 0) {
        edVer->setFocus();
        throw EPlainException(kKeyBadVersion);
    }
    request.version = static_cast<uint8_t>(version);
    TKeyBytes key;
    if (!checkOnly) {
        std::string c1 = TextOf(Edit1);
        std::string c2 = TextOf(Edit2);
        std::string c3 = TextOf(Edit3);
        CombineComponents(c1, c2, c3, KeyHexLength(), key);
        WipeText(c1);
        WipeText(c2);
        WipeText(c3);
        request.key = &key;
    }
    request.slot9KeyPath = Slot9KeyPathOf(form_.Settings, form_.SettingsPath);
    TKeyLoadResult result;
    {
        TDeviceSession session(form_, {.waitCursor = true, .suppressPump = 1});
        result = LoadKeyThroughSession(session, request, checkOnly);
    }
    key.Wipe();
    // The components stay, so that the same key goes into the next device without retyping.
    if (result == TKeyLoadResult::Loaded) {
        UiServices().MessageBox(kKeyLoaded, TMessageKind::Information, kButtonOk);
    }
}

void TKeyForm::btnReadSNClick() {
    Edit4->setEnabled(false);
    Edit4->setText("XXXXXXXXXXXX");
    Edit4->repaint();
    TOnExit enable{[this] { Edit4->setEnabled(true); }};
    TDeviceSession session(form_, {.waitCursor = true, .suppressPump = 1});
    std::string serial;
    if (!ReadDeviceSerial(session, serial)) {
        Edit4->clear();
        session.Fail(kSerialOutdated);
    }
    Edit4->setText(QString::fromLatin1(serial.data(), static_cast<qsizetype>(serial.size())));
}

void TKeyForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TKeyForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (int i = 0; i < 3; ++i) {
            if (watched == components_[static_cast<size_t>(i)]) {
                EditExit(i);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
