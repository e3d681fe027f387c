#include "editor/qt/wizard_form.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/qt/error_display.h"
#include "editor/qt/no_current_row.h"
#include "editor/qt/qt_text.h"

TWizardForm::TWizardForm(TWizardWalk& walk, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), walk_(walk) {
    setObjectName("WizardForm");
    setWindowTitle("Конструктор конфигурации");
    resize(420, 320);
    auto* layout = new QVBoxLayout(this);
    QuestLabel = new QLabel(this);
    QuestLabel->setObjectName("QuestLabel");
    QuestLabel->setTextFormat(Qt::PlainText);
    QuestLabel->setAlignment(Qt::AlignCenter);
    QuestLabel->setWordWrap(true);
    QFont bold = QuestLabel->font();
    bold.setBold(true);
    QuestLabel->setFont(bold);
    QuestLabel->setMinimumHeight(48);
    layout->addWidget(QuestLabel);
    ItmBox = new QListWidget(this);
    ItmBox->setObjectName("ItmBox");
    ItmBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Nothing looks chosen before the user chooses, and the first Down selects the first answer.
    KeepNoCurrentRowOnFocus(ItmBox);
    ItmBox->installEventFilter(this);
    layout->addWidget(ItmBox, 1);
    auto* buttons = new QHBoxLayout;
    sbPrev = new QPushButton("Назад", this);
    sbPrev->setObjectName("sbPrev");
    sbPrev->setEnabled(false);
    sbNext = new QPushButton(TWizardWalk::kNextCaption, this);
    sbNext->setObjectName("sbNext");
    sbCancel = new QPushButton("Отмена", this);
    sbCancel->setObjectName("sbCancel");
    buttons->addStretch(1);
    for (QPushButton* button : {sbPrev, sbNext, sbCancel}) {
        buttons->addWidget(button);
    }
    // Enter works the focused button, and Next everywhere else.
    sbNext->setDefault(true);
    layout->addLayout(buttons);

    connect(sbPrev, &QPushButton::clicked, this, &TWizardForm::sbPrevClick);
    connect(sbNext, &QPushButton::clicked, this, &TWizardForm::sbNextClick);
    connect(sbCancel, &QPushButton::clicked, this, &TWizardForm::sbCancelClick);
    connect(ItmBox, &QListWidget::itemDoubleClicked, this, &TWizardForm::ItmBoxDblClick);
    walk_.SetView(this);
}

TWizardForm::~TWizardForm() {
    walk_.SetView(nullptr);
}

TWizardResult TWizardForm::Execute() {
    FormShow();
    if (!walk_.Finished()) {
        exec();
    }
    return walk_.Result();
}

void TWizardForm::FormShow() {
    walk_.FormShow();
    Sync();
}

void TWizardForm::ShowQuestion(const std::string& question,
                               const std::vector<std::string>& answers) {
    QuestLabel->setText(Q(question));
    ItmBox->clear();
    for (const std::string& answer : answers) {
        ItmBox->addItem(Q(answer));
    }
    ItmBox->clearSelection();
    ItmBox->setCurrentRow(-1);
}

int TWizardForm::SelectedAnswer() const {
    const QList<QListWidgetItem*> selected = ItmBox->selectedItems();
    return selected.isEmpty() ? -1 : ItmBox->row(selected.first());
}

void TWizardForm::sbNextClick() {
    walk_.Next(SelectedAnswer());
    if (!walk_.Finished()) {
        ItmBox->setFocus();
    }
    Sync();
}

void TWizardForm::sbPrevClick() {
    walk_.Back();
    Sync();
}

void TWizardForm::sbCancelClick() {
    reject();
}

void TWizardForm::reject() {
    // The question box is the only step here that the walk does not guard itself.
    RunGuarded([this] {
        if (walk_.CloseQuery()) {
            Sync();
        }
    });
}

void TWizardForm::Sync() {
    sbNext->setText(Q(walk_.NextCaption()));
    sbPrev->setEnabled(walk_.PrevEnabled());
    switch (walk_.Result()) {
        case TWizardResult::None:
            break;
        case TWizardResult::Ok:
            done(kResultOk);
            break;
        case TWizardResult::Cancel:
            done(kResultCancel);
            break;
        case TWizardResult::Ignore:
            done(kResultIgnore);
            break;
    }
}

void TWizardForm::ItmBoxDblClick() {
    sbNextClick();
}

bool TWizardForm::ItmBoxKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        sbNextClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        sbCancelClick();
        return true;
    }
    return false;
}

bool TWizardForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ItmBox && event->type() == QEvent::KeyPress &&
        ItmBoxKeyDown(static_cast<QKeyEvent*>(event)->key())) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
