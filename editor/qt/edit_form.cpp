#include "editor/qt/edit_form.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include "core/tlv_defs.h"
#include "editor/form/korvel_form.h"
#include "editor/model/node_value.h"
#include "editor/qt/error_display.h"
#include "editor/qt/no_current_row.h"
#include "editor/qt/qt_text.h"
#include "editor/model/silent_abort.h"
#include "editor/model/ui_services.h"
#include "editor/form/value_commit.h"

namespace {

// HEX values are typed in upper case.
class TUpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& /*pos*/) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The memo shows lines; terminal texts keep CR LF between them (a lone CR or LF also ends one).
QString MemoLines(const std::string& text) {
    QString lines = Q(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QChar('\r'), QChar('\n'));
    return lines;
}

// Characters of the memo as stored: a line break counts as CR and LF.
int StoredLength(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    return static_cast<int>(text.size() + text.count(QChar('\n')));
}

int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SetHintColour(QLabel* label, bool tooltip) {
    label->setAutoFillBackground(tooltip);
    QPalette palette = label->parentWidget()->palette();
    if (tooltip) {
        palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    }
    label->setPalette(palette);
}

}  // namespace

void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    event->accept();
}

TEditForm::TEditForm(TKorvelForm& form, QWidget* owner)
    : QDialog(owner), form_(form), rules_(form.EditForm) {
    setObjectName("EditForm");
    setWindowTitle("Редактор параметров");
    setModal(true);
    // The rules object is the form's, whose constructor installs both hooks: they are not
    // emptied here.

    auto* layout = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    Label1 = new QLabel("Название   параметра:", this);
    Label1->setObjectName("Label1");
    stName = new QLabel(this);
    stName->setObjectName("stName");
    stName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stName->setAlignment(Qt::AlignCenter);
    stName->setWordWrap(true);
    QFont bold = stName->font();
    bold.setBold(true);
    stName->setFont(bold);
    QPalette blue = stName->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    stName->setPalette(blue);
    Label2 = new QLabel("Тег:", this);
    Label2->setObjectName("Label2");
    stTag = new QLabel(this);
    stTag->setObjectName("stTag");
    stTag->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    head->addWidget(Label1, 0, 0);
    head->addWidget(stName, 0, 1);
    head->addWidget(Label2, 1, 0);
    head->addWidget(stTag, 1, 1);
    head->setColumnStretch(1, 1);
    layout->addLayout(head);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(PageControl1, 1);
    CreatePages();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Отмена", this);
    BitBtn2->setObjectName("BitBtn2");
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        // Enter and Esc are the dialog's keys alone; a click leaves the focus where it is, so
        // OK commits an open line editor itself.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    // Key preview: the dialog sees every key of its controls first.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QMenu*>(child) == nullptr &&
            qobject_cast<QMenu*>(child->parent()) == nullptr) {
            child->installEventFilter(this);
        }
    }
    resize(480, 360);
}

void TEditForm::CreatePages() {
    tsFloatEdit = new QWidget;
    tsFloatEdit->setObjectName("tsFloatEdit");
    auto* floatLayout = new QVBoxLayout(tsFloatEdit);
    edFloater = new QLineEdit(tsFloatEdit);
    edFloater->setObjectName("edFloater");
    edFloaterHint = new QLabel(tsFloatEdit);
    edFloaterHint->setObjectName("edFloaterHint");
    edFloaterHint->setWordWrap(true);
    floatLayout->addWidget(edFloater);
    floatLayout->addWidget(edFloaterHint);
    floatLayout->addStretch(1);
    PageControl1->addWidget(tsFloatEdit);

    tsMemo = new QWidget;
    tsMemo->setObjectName("tsMemo");
    auto* memoLayout = new QVBoxLayout(tsMemo);
    Memo1 = new QPlainTextEdit(tsMemo);
    Memo1->setObjectName("Memo1");
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({"Courier New", fixed.family()});
    Memo1->setFont(fixed);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    MemoPos = new QLabel("1 : 1", tsMemo);
    MemoPos->setObjectName("MemoPos");
    MemoPos->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    memoLayout->addWidget(Memo1, 1);
    memoLayout->addWidget(MemoPos);
    PageControl1->addWidget(tsMemo);
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, [this] { Memo1Change(); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { LimitMemoLength(); });

    tsListBox = new QWidget;
    tsListBox->setObjectName("tsListBox");
    auto* listPage = new QVBoxLayout(tsListBox);
    auto* listLayout = new QHBoxLayout;
    listPage->addLayout(listLayout, 1);
    listB = new QListWidget(tsListBox);
    listB->setObjectName("listB");
    listB->setSelectionMode(QAbstractItemView::SingleSelection);
    listB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listB->setContextMenuPolicy(Qt::CustomContextMenu);
    listB->viewport()->installEventFilter(this);
    Panel1 = new QFrame(tsListBox);
    Panel1->setObjectName("Panel1");
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto button = [&](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(Panel1);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setStatusTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        panelLayout->addWidget(b);
        return b;
    };
    SpeedButton1 = button("SpeedButton1", "Добавить", "Добавить элемент в список");
    SpeedButton2 = button("SpeedButton2", "Изменить", "Изменить выделенный элемент");
    SpeedButton3 = button("SpeedButton3", "Удалить", "Удалить выделенный элемент");
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    panelLayout->addWidget(Bevel1);
    panelLayout->addStretch(1);
    listLayout->addWidget(listB, 1);
    listLayout->addWidget(Panel1);
    listBHint = new QLabel(tsListBox);
    listBHint->setObjectName("listBHint");
    listBHint->setWordWrap(true);
    listBHint->hide();
    listPage->addWidget(listBHint);
    PageControl1->addWidget(tsListBox);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    N1 = PopupMenu1->addAction("Изменить");
    N1->setObjectName("N1");
    N2 = PopupMenu1->addAction("Добавить");
    N2->setObjectName("N2");
    N3 = PopupMenu1->addAction("Удалить");
    N3->setObjectName("N3");
    // Every slot runs through the guard: no exception leaves through the event loop.
    auto guarded = [this](void (TEditForm::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TEditForm::N2Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded(&TEditForm::N1Click));
    connect(SpeedButton3, &QToolButton::clicked, this, guarded(&TEditForm::N3Click));
    connect(N1, &QAction::triggered, this, guarded(&TEditForm::N1Click));
    connect(N2, &QAction::triggered, this, guarded(&TEditForm::N2Click));
    connect(N3, &QAction::triggered, this, guarded(&TEditForm::N3Click));
    connect(listB, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (BitBtn1->isEnabled()) {
            PopupMenu1->exec(listB->viewport()->mapToGlobal(at));
        }
    });
    connect(listB, &QListWidget::itemSelectionChanged, this, [this] { SyncListSelection(); });

    tsRadioGroup = new QWidget;
    tsRadioGroup->setObjectName("tsRadioGroup");
    auto* radioLayout = new QVBoxLayout(tsRadioGroup);
    rgCase = new QListWidget(tsRadioGroup);
    rgCase->setObjectName("rgCase");
    rgCase->setSelectionMode(QAbstractItemView::SingleSelection);
    radioLayout->addWidget(rgCase);
    PageControl1->addWidget(tsRadioGroup);

    tsCheckList = new QWidget;
    tsCheckList->setObjectName("tsCheckList");
    auto* checkLayout = new QVBoxLayout(tsCheckList);
    clbOptions = new QListWidget(tsCheckList);
    clbOptions->setObjectName("clbOptions");
    checkLayout->addWidget(clbOptions);
    PageControl1->addWidget(tsCheckList);
    for (QListWidget* list : {listB, rgCase, clbOptions}) {
        KeepNoCurrentRowOnFocus(list);
    }
}

void TEditForm::AllowChange(bool canChange) {
    BitBtn1->setEnabled(canChange);
    BitBtn1->setVisible(canChange);
    BitBtn2->setText(canChange ? "Отмена" : "Закрыть");
}

bool TEditForm::EditItem(TValueRecord* item, TValueRecord* parent) {
    SetItem(item, parent, true);
    return exec() == QDialog::Accepted;
}

void TEditForm::SetItem(TValueRecord* item, TValueRecord* parent, bool show) {
    if (show) {
        ResetPages();
    }
    rules_.SetItem(item, parent, show);
    if (show) {
        FillPages();
    }
}

QWidget* TEditForm::ActivePage() const {
    return PageControl1->currentWidget();
}

TInplaceEdit* TEditForm::InplaceEditor() const {
    return theEdit_;
}

void TEditForm::ResetPages() {
    edFloater->clear();
    edFloaterHint->clear();
    SetHintColour(edFloaterHint, false);
    limitingMemo_ = true;
    Memo1->clear();
    limitingMemo_ = false;
    memoOriginal_.clear();
    memoShown_.clear();
    edFloater->setMaxLength(32767);
    edFloater->setReadOnly(false);
    edFloater->setValidator(nullptr);
    clbOptions->clear();
    rgCase->clear();
    if (theEdit_ != nullptr) {
        theEdit_->hide();
    }
    inplaceRow_ = -1;
    listB->clear();
    list_.Reset({}, ValueSettings{});
    ShowListHint("");
}

void TEditForm::FillPages() {
    stName->setText(Q(rules_.NameText));
    stTag->setText(Q(UpperHex(rules_.Item ? rules_.Item->tag : 0)));
    const ValueSettings& s = rules_.Settings;
    if (rules_.InputLength > 0) {
        edFloater->setMaxLength(rules_.InputLength);
    }
    page_ = rules_.ActivePage();
    switch (page_) {
        case TValuePage::BitList:
            for (const TValueLine& line : rules_.Lines) {
                auto* row = new QListWidgetItem(Q(line.text), clbOptions);
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                row->setCheckState(line.ticked ? Qt::Checked : Qt::Unchecked);
            }
            PageControl1->setCurrentWidget(tsCheckList);
            return;
        case TValuePage::NamedValues: {
            for (const TValueLine& line : rules_.Lines) {
                rgCase->addItem(Q(line.text));
            }
            const bool empty = !rules_.Item || rules_.Item->bytes.empty();
            const int selected = empty && rgCase->count() > 0 ? 0 : rules_.MatchedLine;
            if (selected >= 0) {
                rgCase->setCurrentRow(selected);
            }
            PageControl1->setCurrentWidget(tsRadioGroup);
            return;
        }
        default:
            break;
    }
    if (s.Format == kFormatHex) {
        edFloater->setValidator(new TUpperCaseValidator(edFloater));
    }
    const std::string element = rules_.ElementTexts.empty() ? "" : rules_.ElementTexts.front();
    if (page_ == TValuePage::List) {
        list_.Reset(rules_.ElementTexts, s);
        ShowListLines();
        PageControl1->setCurrentWidget(tsListBox);
        const bool editable = BitBtn1->isEnabled();
        for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) {
            b->setEnabled(editable);
        }
    } else if (page_ == TValuePage::Memo) {
        memoOriginal_ = element;
        memoShown_ = MemoLines(element);
        limitingMemo_ = true;
        Memo1->setPlainText(memoShown_);
        limitingMemo_ = false;
        PageControl1->setCurrentWidget(tsMemo);
        Memo1Change();
    } else {
        edFloater->setText(Q(element));
        PageControl1->setCurrentWidget(tsFloatEdit);
        edFloater->setReadOnly(!BitBtn1->isEnabled());
        QString hint;
        if (s.HasMinValue) {
            hint = Q("Минимальное значение:  " + FormatG(s.MinValue) + "\n");
        }
        if (s.HasMaxValue) {
            hint += Q("Максимальное значение:  " + FormatG(s.MaxValue));
        }
        edFloaterHint->setText(hint);
        SetHintColour(edFloaterHint, s.HasMinValue || s.HasMaxValue);
    }
}

void TEditForm::ShowListLines() {
    const QSignalBlocker blocker(listB);
    listB->clear();
    for (size_t row = 0; row < list_.Count(); ++row) {
        listB->addItem(Q(list_.Text(row)));
    }
    if (list_.Selected() >= 0) {
        listB->setCurrentRow(list_.Selected());
        listB->scrollToItem(listB->currentItem());
    }
}

void TEditForm::ShowListHint(const std::string& text) {
    listBHint->setText(Q(text));
    SetHintColour(listBHint, !text.empty());
    listBHint->setVisible(!text.empty());
}

void TEditForm::SyncListSelection() {
    list_.Select(SelectedRow(listB));
}

void TEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TEditForm::FormShow() {
    PageControl1->setFocus();
    PageControl1Change();
}

void TEditForm::PageControl1Change() {
    QWidget* page = PageControl1->currentWidget();
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden() &&
            child != theEdit_) {
            child->setFocus();
            return;
        }
    }
}

TPageInput TEditForm::PageInput() const {
    TPageInput input;
    switch (page_) {
        case TValuePage::SingleLine:
            input.text = edFloater->text().toStdString();
            break;
        case TValuePage::Memo:
            input.text = MemoText();
            break;
        case TValuePage::List:
            input.lines = list_.Texts();
            break;
        case TValuePage::NamedValues:
            input.selectedLine = SelectedRow(rgCase);
            break;
        case TValuePage::BitList:
            for (int row = 0; row < clbOptions->count(); ++row) {
                input.ticked.push_back(clbOptions->item(row)->checkState() == Qt::Checked);
            }
            break;
    }
    return input;
}

std::string TEditForm::MemoText() const {
    const QString shown = Memo1->toPlainText();
    if (shown == memoShown_) {
        return memoOriginal_;
    }
    QString text = shown;
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

void TEditForm::LimitMemoLength() {
    const int limit = rules_.InputLength;
    if (limitingMemo_ || limit <= 0 || StoredLength(Memo1) <= limit) {
        return;
    }
    // What was just typed or pasted beyond the limit goes again, from the caret backwards.
    limitingMemo_ = true;
    QTextCursor cursor = Memo1->textCursor();
    while (StoredLength(Memo1) > limit && cursor.position() > 0) {
        cursor.deletePreviousChar();
    }
    while (StoredLength(Memo1) > limit) {
        cursor.movePosition(QTextCursor::End);
        cursor.deletePreviousChar();
    }
    Memo1->setTextCursor(cursor);
    limitingMemo_ = false;
}

void TEditForm::Memo1Change() {
    const QTextCursor cursor = Memo1->textCursor();
    MemoPos->setText(
        QString("%1 : %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}

void TEditForm::BitBtn1Click() {
    done(QDialog::Accepted);
}

void TEditForm::BitBtn2Click() {
    done(QDialog::Rejected);
}

void TEditForm::done(int result) {
    bool close = false;
    RunGuarded([&] { close = FormCloseQuery(result); });
    if (close) {
        QDialog::done(result);
    }
}

bool TEditForm::FormCloseQuery(int result) {
    TInplaceEdit* editor = PageControl1->currentWidget() == tsListBox ? theEdit_ : nullptr;
    if (result == QDialog::Accepted) {
        if (page_ == TValuePage::SingleLine || page_ == TValuePage::Memo) {
            std::string text =
                page_ == TValuePage::Memo ? MemoText() : edFloater->text().toStdString();
            const bool valid = rules_.ValidateControl(text);
            if (page_ == TValuePage::SingleLine) {
                edFloater->setText(Q(text));
            }
            if (!valid) {
                (page_ == TValuePage::Memo ? static_cast<QWidget*>(Memo1) : edFloater)->setFocus();
                return false;
            }
        }
        if (editor != nullptr && !editor->isHidden()) {
            InplaceExit();
        }
        StoreUniqueValue(form_, rules_, page_, PageInput());
    }
    if (editor != nullptr) {
        editor->hide();
    }
    return true;
}

bool TEditForm::FormKeyPress(QObject* target, QKeyEvent* event) {
    if (target == theEdit_) {
        return false;
    }
    if (IsEnter(event)) {
        if (target == Memo1) {
            return false;
        }
        (BitBtn1->isEnabled() ? BitBtn1 : BitBtn2)->click();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        BitBtn2->click();
        return true;
    }
    return false;
}

void TEditForm::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(this, event)) {
        QDialog::keyPressEvent(event);
    }
}

bool TEditForm::ListCanFocus() const {
    return listB->isVisible() && listB->isEnabled();
}

bool TEditForm::CommitOpenLine() {
    if (theEdit_ == nullptr || theEdit_->isHidden()) {
        return true;
    }
    return RunGuarded([this] { InplaceExit(); });
}

void TEditForm::N1Click() {
    if (!ListCanFocus() || !BitBtn1->isEnabled() || !CommitOpenLine() || list_.Selected() < 0) {
        return;
    }
    list_.MarkSelectedOld();
    ShowInplaceEditor(listB);
}

void TEditForm::N2Click() {
    if (!ListCanFocus() || !CommitOpenLine()) {
        return;
    }
    // A full list takes no more lines: the value would be longer than its description allows.
    if (!list_.Add()) {
        ShowListHint(list_.FullHint());
        UiServices().Beep(TBeepKind::Error);
        return;
    }
    ShowListLines();
    ShowInplaceEditor(listB);
}

void TEditForm::N3Click() {
    if (!ListCanFocus() || !CommitOpenLine() || !list_.CanDelete()) {
        return;
    }
    const std::string question = list_.DeleteQuestion();
    if (!question.empty() && UiServices().MessageBox(question, TMessageKind::Confirmation,
                                                     kButtonsYesNo) != TDialogResult::Yes) {
        return;
    }
    list_.DeleteSelected();
    ShowListLines();
    ShowListHint("");
}

bool TEditForm::listBKeyDown(QKeyEvent* event) {
    if (!BitBtn1->isEnabled()) {
        return false;
    }
    switch (event->key()) {
        case Qt::Key_Delete:
            RunGuarded([this] { N3Click(); });
            return true;
        case Qt::Key_Insert:
            RunGuarded([this] { N2Click(); });
            return true;
        case Qt::Key_F2:
            RunGuarded([this] { N1Click(); });
            return true;
        default:
            return false;
    }
}

void TEditForm::ShowInplaceEditor(QListWidget* list) {
    TInplaceEdit* editor = list->findChild<TInplaceEdit*>("theEdit");
    if (editor == nullptr) {
        editor = new TInplaceEdit(list->viewport());
        editor->setObjectName("theEdit");
        editor->installEventFilter(this);
        theEdit_ = editor;
    }
    QListWidgetItem* item = list->currentItem();
    if (item == nullptr) {
        return;
    }
    list->scrollToItem(item);
    QRect place = list->visualItemRect(item);
    place.setLeft(0);
    place.setWidth(list->viewport()->width());
    editor->setGeometry(place);
    editor->setText(item->text());
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    editor->setPalette(palette);
    editor->setFrame(false);
    editor->setMaxLength(edFloater->maxLength());
    editor->setValidator(rules_.Settings.Format == kFormatHex ? new TUpperCaseValidator(editor)
                                                              : nullptr);
    inplaceRow_ = list->row(item);
    editor->show();
    editor->setFocus();
}

void TEditForm::InplaceExit() {
    TInplaceEdit* editor = theEdit_;
    if (editor == nullptr || editor->isHidden() || inplaceChecking_) {
        return;
    }
    ++exitRuns_;
    std::string text = editor->text().toStdString();
    inplaceChecking_ = true;
    const bool valid = rules_.ValidateControl(text);
    inplaceChecking_ = false;
    editor->setText(Q(text));
    if (!valid) {
        // The focus comes back once the event that took it has ended.
        editor->setFocus();
        QTimer::singleShot(0, editor, [editor] {
            if (!editor->isHidden()) {
                editor->setFocus();
            }
        });
        Abort();
    }
    const int row = inplaceRow_;
    editor->hide();
    inplaceRow_ = -1;
    if (row >= 0 && static_cast<size_t>(row) < list_.Count()) {
        list_.Commit(static_cast<size_t>(row), text);
        listB->item(row)->setText(Q(text));
    }
}

bool TEditForm::InplaceKeyPress(QKeyEvent* event) {
    if (IsEnter(event)) {
        const int runs = exitRuns_;
        listB->setFocus();
        // Without an active window no focus moves and no exit runs; commit all the same.
        if (runs == exitRuns_) {
            RunGuarded([this] { InplaceExit(); });
        }
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        theEdit_->hide();
        inplaceRow_ = -1;
        listB->setFocus();
        if (list_.SelectedIsNew()) {
            RunGuarded([this] { N3Click(); });
        }
        return true;
    }
    return false;
}

bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == theEdit_ && theEdit_ != nullptr) {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu or another window taking the focus for a moment is no exit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                RunGuarded([this] { InplaceExit(); });
            }
        } else if (event->type() == QEvent::KeyPress) {
            return InplaceKeyPress(static_cast<QKeyEvent*>(event));
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == listB->viewport()) {
        // A click while a refused line stays open does nothing else.
        if ((event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick) &&
            theEdit_ != nullptr && !theEdit_->isHidden()) {
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            RunGuarded([this] { N1Click(); });
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyPress(watched, key)) {
            return true;
        }
        if (watched == listB && listBKeyDown(key)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
