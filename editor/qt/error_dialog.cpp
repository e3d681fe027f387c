/*
 * Shows an error text with optional details that a button folds in and out. The text label and the
 * details field are to be filled before showing, because FormShow decides from the details whether
 * the button appears. DescrBtnTag holds the fold state shared by FormShow and DescrBtnClick, and
 * each way of closing wired here gives kResultCancel.
 */
#include "editor/qt/error_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TErrorForm::TErrorForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ErrorForm");
    setWindowTitle("Ошибка");
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    ErrorTextLabel = new QLabel(this);
    ErrorTextLabel->setObjectName("ErrorTextLabel");
    // Keeps error text that happens to contain markup from being rendered as rich text.
    ErrorTextLabel->setTextFormat(Qt::PlainText);
    ErrorTextLabel->setAlignment(Qt::AlignCenter);
    ErrorTextLabel->setWordWrap(true);
    QFont bold = ErrorTextLabel->font();
    bold.setBold(true);
    ErrorTextLabel->setFont(bold);
    // A fixed height keeps a long message from pushing the other controls around when the form's
    // height is fixed too.
    ErrorTextLabel->setFixedHeight(80);
    layout->addWidget(ErrorTextLabel);
    ErrorDescrMemo = new QPlainTextEdit(this);
    ErrorDescrMemo->setObjectName("ErrorDescrMemo");
    ErrorDescrMemo->setReadOnly(true);
    ErrorDescrMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(ErrorDescrMemo, 1);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    DescrBtn = new QPushButton("Подробности", this);
    DescrBtn->setObjectName("DescrBtn");
    DescrBtn->setFlat(true);
    buttons->addWidget(DescrBtn);
    buttons->addStretch(1);
    OkBtn = new QPushButton("OK", this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setFlat(true);
    OkBtn->setFont(bold);
    buttons->addWidget(OkBtn);
    layout->addLayout(buttons);

    connect(DescrBtn, &QPushButton::clicked, this, &TErrorForm::DescrBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    // Enter and Esc close the dialog wherever the focus is.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                             QKeySequence(Qt::Key_Escape)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { done(kResultCancel); });
    }
}

void TErrorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every showing, so a reused dialog opens folded and matches its current details.
void TErrorForm::FormShow() {
    const bool details = !ErrorDescrMemo->toPlainText().isEmpty();
    DescrBtn->setEnabled(details);
    DescrBtn->setVisible(details);
    // Pretends the details are open, so the click below takes the folding branch: it hides the
    // field, sets the small height and leaves the tag at 0.
    DescrBtnTag = 1;
    DescrBtnClick();
}

void TErrorForm::DescrBtnClick() {
    // The tag is 0 while the details are hidden and 1 while they are visible; caption, tooltip,
    // visibility and height must change along with it.
    if (DescrBtnTag == 0) {
        DescrBtn->setText("Скрыть");
        DescrBtn->setToolTip("Скрыть подробности");
        DescrBtnTag = 1;
        ErrorDescrMemo->setVisible(true);
        setFixedHeight(kHeightWithDetails);
    } else {
        DescrBtn->setText("Подробности");
        DescrBtn->setToolTip("Показать подробности");
        DescrBtnTag = 0;
        ErrorDescrMemo->setVisible(false);
        setFixedHeight(kHeightWithoutDetails);
    }
}
