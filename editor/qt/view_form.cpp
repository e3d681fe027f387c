#include "editor/qt/view_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/model/app_exception.h"
#include "editor/qt/error_display.h"
#include "editor/qt/paint_now.h"
#include "editor/qt/qt_text.h"
#include "editor/model/silent_abort.h"
#include "editor/files/whole_file.h"

namespace {

uint32_t DateNumber(const QDate& date) {
    return static_cast<uint32_t>(date.year() * 10000 + date.month() * 100 + date.day());
}

uint32_t TimeNumber(const QTime& time) {
    return static_cast<uint32_t>(time.hour() * 10000 + time.minute() * 100 + time.second());
}

uint32_t Seconds1990(const QDateTime& moment) {
    return SecondsSince1990(DateNumber(moment.date()), TimeNumber(moment.time()));
}

QDate PickerDate(uint32_t date) {
    return QDate(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100),
                 static_cast<int>(date % 100));
}

// A paragraph costs the memo's document far more than its characters, and a laid-out one far
// more again: a few entries make one paragraph, their lines broken by line separators. A
// paragraph ends at the empty line after its last entry (the last break of a run of two or
// more), and at the end of the piece.
constexpr int kEntriesPerParagraph = 16;

// The piece of text as the memo shows it: the same lines, without CR.
QString MemoText(std::string_view piece) {
    QString shown = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    shown.remove(u'\r');
    qsizetype breaks = 0;
    int entries = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] != u'\n') {
            breaks = 0;
            continue;
        }
        ++breaks;
        if (i + 1 == shown.size()) {
            break;
        }
        const bool runEnds = shown[i + 1] != u'\n';
        if (!runEnds || breaks < 2 || ++entries % kEntriesPerParagraph != 0) {
            shown[i] = QChar::LineSeparator;
        }
    }
    return shown;
}

// The hourglass for the life of a terminal call.
class TWaitCursor {
  public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

std::function<void(TViewForm& viewer)> ShowViewForm = [](TViewForm& viewer) { viewer.exec(); };

TViewForm::TViewForm(QWidget* owner, const TLVStream& resource, TSmartPad& pad,
                     TLogTextLimits limits)
    : QDialog(owner), reader_(pad), decoder_(resource), text_(decoder_, limits) {
    setObjectName("ViewForm");
    setWindowTitle("Журнал событий");
    resize(860, 560);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // Nothing the user cannot edit needs undoing: the history would hold every line again.
    Memo1->setUndoRedoEnabled(false);
    // Long lines wrap at the memo's edge, so that none is cut there: the viewer's own messages
    // (the refusal of an encrypted log, the cap) as much as the log's own.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed("Courier New");
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    Memo1->setFont(fixed);

    FilterPanel = new QWidget(this);
    FilterPanel->setObjectName("FilterPanel");
    auto* filter = new QVBoxLayout(FilterPanel);
    filter->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel("Начальная дата", FilterPanel);
    Label2 = new QLabel("Конечная дата", FilterPanel);
    // The dates the 1990 time holds with its every-fourth-year rule still agreeing with the
    // pickers' calendar.
    const QDate first = PickerDate(kFirstLogDate);
    const QDate last = PickerDate(kLastLogDate);
    auto makeDate = [&](const char* name) {
        auto* picker = new QDateEdit(FilterPanel);
        picker->setObjectName(name);
        picker->setDisplayFormat("dd.MM.yyyy");
        picker->setCalendarPopup(true);
        picker->setDateRange(first, last);
        return picker;
    };
    auto makeTime = [&](const char* name, QTime design) {
        auto* picker = new QTimeEdit(FilterPanel);
        picker->setObjectName(name);
        picker->setDisplayFormat("HH:mm:ss");
        picker->setTime(design);
        return picker;
    };
    DateTimePicker1 = makeDate("DateTimePicker1");
    DateTimePicker3 = makeTime("DateTimePicker3", QTime(0, 0, 1));
    DateTimePicker2 = makeDate("DateTimePicker2");
    DateTimePicker4 = makeTime("DateTimePicker4", QTime(23, 59, 59));
    EventFilterCheck = new QCheckBox("Фильтр событий", FilterPanel);
    EventFilterCheck->setObjectName("EventFilterCheck");
    EventFilterList = new QListWidget(FilterPanel);
    EventFilterList->setObjectName("EventFilterList");
    for (QWidget* widget :
         std::initializer_list<QWidget*>{Label1, DateTimePicker1, DateTimePicker3, Label2,
                                         DateTimePicker2, DateTimePicker4, EventFilterCheck}) {
        filter->addWidget(widget);
    }
    filter->addWidget(EventFilterList, 1);

    auto makeButton = [this](const char* name, const char* caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        return button;
    };
    NewSearchBtn = makeButton("NewSearchBtn", "Новый поиск...");
    OpenBinaryLogBtn = makeButton("OpenBinaryLogBtn", "Открыть бинарный лог...");
    ReadNextBtn = makeButton("ReadNextBtn", "Далее...");
    ReadToEndBtn = makeButton("ReadToEndBtn", "До конца...");
    BitBtn4 = makeButton("BitBtn4", "Сохранить в файл");
    BitBtn1 = makeButton("BitBtn1", "Выход");

    auto* right = new QVBoxLayout;
    right->addWidget(FilterPanel, 1);
    for (QPushButton* button :
         {NewSearchBtn, OpenBinaryLogBtn, ReadNextBtn, ReadToEndBtn, BitBtn4, BitBtn1}) {
        right->addWidget(button);
    }
    auto* rightBox = new QWidget(this);
    rightBox->setLayout(right);
    rightBox->setFixedWidth(240);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addWidget(rightBox);

    connect(NewSearchBtn, &QPushButton::clicked, this,
            [this] { Guarded(&TViewForm::NewSearchBtnClick); });
    connect(ReadNextBtn, &QPushButton::clicked, this,
            [this] { Guarded(&TViewForm::ReadNextBtnClick); });
    connect(ReadToEndBtn, &QPushButton::clicked, this,
            [this] { Guarded(&TViewForm::ReadToEndBtnClick); });
    connect(EventFilterCheck, &QCheckBox::clicked, this,
            [this] { Guarded(&TViewForm::EventFilterCheckClick); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { Guarded(&TViewForm::BitBtn4Click); });
    connect(OpenBinaryLogBtn, &QPushButton::clicked, this,
            [this] { Guarded(&TViewForm::OpenBinaryLogBtnClick); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);

    SetReadButtons(false);
    NewSearchBtn->setEnabled(false);
    FilterPanel->setEnabled(false);
}

TViewForm::~TViewForm() {
    FormClose();
}

void TViewForm::Guarded(void (TViewForm::*handler)()) {
    RunGuarded([this, handler] { (this->*handler)(); });
}

void TViewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        PrepareShow();
        // The terminal is asked once the viewer is on screen, so a failure shows over it and the
        // viewer stays open for log files.
        QTimer::singleShot(0, this, [this] { Guarded(&TViewForm::FormShow); });
    }
}

void TViewForm::PrepareShow() {
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    EventFilterCheck->setChecked(false);
    EventFilterList->setEnabled(false);
    EventFilterList->clear();
    for (const std::string& name : decoder_.EventNames()) {
        auto* item = new QListWidgetItem(Q(name), EventFilterList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ClearMemo();
}

void TViewForm::FormShow() {
    // The link waits for the terminal without the event loop: the viewer is on screen first.
    PaintNow(this);
    {
        TWaitCursor wait;
        reader_.Open();
    }
    NewSearchBtn->setEnabled(true);
    SetEditing(true);
}

void TViewForm::FormClose() {
    reader_.Close();
    more_ = false;
    NewSearchBtn->setEnabled(false);
    SetReadButtons(false);
}

void TViewForm::SetReadButtons(bool on) {
    ReadNextBtn->setEnabled(on);
    ReadToEndBtn->setEnabled(on);
}

void TViewForm::SetEditing(bool on) {
    editing_ = on;
    FilterPanel->setEnabled(on);
    NewSearchBtn->setText(on ? "Отменить" : "Новый поиск...");
    if (on) {
        SetReadButtons(Connected());
    }
}

void TViewForm::ResetPickers() {
    if (lastFrom_.isNull()) {
        return;  // no search yet: the pickers keep what they show
    }
    DateTimePicker1->setDate(lastFrom_.date());
    DateTimePicker3->setTime(lastFrom_.time());
    DateTimePicker2->setDate(lastTo_.date());
    DateTimePicker4->setTime(lastTo_.time());
}

void TViewForm::NewSearchBtnClick() {
    if (running_) {
        cancel_ = true;  // "Отменить" of a read to the end
        return;
    }
    if (editing_) {
        // Back to the search in hand: its next block can still be read.
        SetEditing(false);
        ResetPickers();
        SetReadButtons(Connected() && more_);
    } else {
        SetEditing(true);
    }
}

bool TViewForm::ApplyLogFilter() {
    if (!editing_) {
        ResetPickers();
        return false;
    }
    const QDateTime from(DateTimePicker1->date(), DateTimePicker3->time());
    const QDateTime to(DateTimePicker2->date(), DateTimePicker4->time());
    if (from > to) {
        DateTimePicker1->setFocus();
        UiServices().Beep(TBeepKind::Error);
        UiServices().MessageBox("Начальная дата позже конечной.", TMessageKind::Warning, kButtonOk);
        Abort();
    }
    lastFrom_ = from;
    lastTo_ = to;
    mask_.fill(0);
    for (int i = 0; i < EventFilterList->count() && i < 256; ++i) {
        if (EventFilterList->item(i)->checkState() == Qt::Checked) {
            SetLogMaskBit(mask_, static_cast<uint8_t>(i));
        }
    }
    SetEditing(false);
    return true;
}

std::span<const uint8_t> TViewForm::ReadFirstBlock() {
    const TLogMask* mask = EventFilterCheck->isChecked() ? &mask_ : nullptr;
    if (ApplyLogFilter()) {
        ClearMemo();
        return reader_.Start(Seconds1990(lastFrom_), Seconds1990(lastTo_), mask);
    }
    return reader_.Next(mask);
}

void TViewForm::ShowBlock(std::span<const uint8_t> block) {
    text_.AddRecords(block, [this](std::string_view piece) { AppendMemo(piece); });
}

void TViewForm::ReadNextBtnClick() {
    try {
        TWaitCursor wait;
        const std::span<const uint8_t> block = ReadFirstBlock();
        ShowBlock(block);
        // At the text's cap nothing more would be shown.
        more_ = !block.empty() && !text_.Full();
        SetReadButtons(more_);
    } catch (const EAbort&) {
        throw;  // the criteria were refused; nothing was sent
    } catch (...) {
        FormClose();  // a failed read leaves the viewer without a terminal
        throw;
    }
}

void TViewForm::ReadToEndBtnClick() {
    // Nothing else may start while the blocks come in; "Отменить" and Esc stop after the block
    // in hand, and a close waits for it.
    running_ = true;
    cancel_ = false;
    for (QPushButton* button : {OpenBinaryLogBtn, ReadNextBtn, ReadToEndBtn, BitBtn4, BitBtn1}) {
        button->setEnabled(false);
    }
    bool ended = false;
    auto finish = [&] {
        running_ = false;
        NewSearchBtn->setText(editing_ ? "Отменить" : "Новый поиск...");
        for (QPushButton* button : {OpenBinaryLogBtn, BitBtn4, BitBtn1}) {
            button->setEnabled(true);
        }
        SetReadButtons(Connected() && !ended);
        if (!Connected()) {
            NewSearchBtn->setEnabled(false);
        }
        if (closePending_) {
            QTimer::singleShot(0, this, [this] { close(); });
        }
    };
    try {
        TWaitCursor wait;
        std::span<const uint8_t> block = ReadFirstBlock();
        NewSearchBtn->setText("Отменить");
        FilterPanel->setEnabled(false);
        while (!block.empty()) {
            ShowBlock(block);
            QCoreApplication::processEvents();
            if (cancel_ || text_.Full()) {
                break;
            }
            block = reader_.Next(EventFilterCheck->isChecked() ? &mask_ : nullptr);
        }
        ended = block.empty() || text_.Full();
        more_ = !ended;
    } catch (const EAbort&) {
        finish();
        throw;
    } catch (...) {
        FormClose();
        finish();
        throw;
    }
    finish();
}

void TViewForm::EventFilterCheckClick() {
    EventFilterList->setEnabled(EventFilterCheck->isChecked());
}

void TViewForm::BitBtn4Click() {
    if (!UiServices().ExecuteSaveDialog(SaveDialog1)) {
        return;
    }
    WriteWholeFile(SaveDialog1.fileName, LogText().data(), LogText().size());
}

void TViewForm::OpenBinaryLogBtnClick() {
    if (!UiServices().ExecuteOpenDialog(OpenBinLogDialog)) {
        return;
    }
    const std::vector<uint8_t> file = ReadLogFile(OpenBinLogDialog.fileName);
    if (file.empty()) {
        return;  // an empty file changes nothing
    }
    ClearMemo();
    text_.AddLogFile(file, [this](std::string_view piece) { AppendMemo(piece); });
    more_ = false;
    SetReadButtons(false);
}

void TViewForm::ClearMemo() {
    text_.Clear();
    Memo1->clear();
}

void TViewForm::AppendMemo(std::string_view piece) {
    QTextCursor cursor = Memo1->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(MemoText(piece));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TViewForm::closeEvent(QCloseEvent* event) {
    if (running_) {
        cancel_ = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}

void TViewForm::reject() {
    if (running_) {
        cancel_ = true;  // Esc stops the read to the end after the block in hand
        return;
    }
    FormClose();
    QDialog::reject();
}
