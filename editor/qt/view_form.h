// The terminal's event log viewer ("Журнал событий"): reads the log of a connected terminal for a
// period and chosen event types, block by block or to the end, or opens a binary log file, and
// saves the decoded text. The decoding and the terminal link are widget-free (log_decoder.h,
// log_reader.h); this is their window.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <span>
#include <string>

#include "editor/device/log_decoder.h"
#include "editor/device/log_reader.h"
#include "editor/device/log_text.h"
#include "editor/model/ui_services.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QWidget;

class TViewForm : public QDialog {
    Q_OBJECT
  public:
    // The resource is required and not owned; pad is the protocol object the reads go through;
    // limits: the cap of the text shown and the size of the pieces it is decoded in.
    TViewForm(QWidget* owner, const TLVStream& resource, TSmartPad& pad = SmartPad,
              TLogTextLimits limits = {});
    ~TViewForm() override;

    QPlainTextEdit* Memo1;
    QWidget* FilterPanel;
    QLabel* Label1;
    QLabel* Label2;
    QDateEdit* DateTimePicker1;  // start date
    QDateEdit* DateTimePicker2;  // end date
    QTimeEdit* DateTimePicker3;  // start time
    QTimeEdit* DateTimePicker4;  // end time
    QCheckBox* EventFilterCheck;
    QListWidget* EventFilterList;
    QPushButton* NewSearchBtn;
    QPushButton* OpenBinaryLogBtn;
    QPushButton* ReadNextBtn;
    QPushButton* ReadToEndBtn;
    QPushButton* BitBtn4;  // save
    QPushButton* BitBtn1;  // exit
    TFileDialog SaveDialog1{"Сохранить в файл", "Текстовые файлы|*.txt|Все файлы|*", 1,
                            "Logfile.txt", "txt"};
    TFileDialog OpenBinLogDialog{"Открыть бинарный лог", "*.D|*.D|Все файлы|*", 1, "", ""};

    bool Connected() const { return reader_.Connected(); }
    bool Editing() const { return editing_; }
    bool ReadingToEnd() const { return running_; }
    // The text shown, with CR LF line ends, as it is saved.
    const std::string& LogText() const { return text_.Text(); }

    // The handlers.
    void FormShow();
    void FormClose();
    void NewSearchBtnClick();
    void ReadNextBtnClick();
    void ReadToEndBtnClick();
    void EventFilterCheckClick();
    void BitBtn4Click();
    void OpenBinaryLogBtnClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void PrepareShow();
    void SetEditing(bool on);
    void SetReadButtons(bool on);
    void ResetPickers();
    bool ApplyLogFilter();
    std::span<const uint8_t> ReadFirstBlock();
    void ShowBlock(std::span<const uint8_t> block);
    void ClearMemo();
    void AppendMemo(std::string_view piece);
    void Guarded(void (TViewForm::*handler)());

    TLogReader reader_;
    TLogDecoder decoder_;
    TLogMask mask_{};
    QDateTime lastFrom_;  // the period of the last search; null before the first
    QDateTime lastTo_;
    bool editing_ = false;
    bool more_ = false;     // the last block read was not empty
    bool running_ = false;  // "До конца..." is reading
    bool cancel_ = false;
    bool closePending_ = false;
    bool shown_ = false;
    TLogText text_;
};

// Shows the viewer modally; tests replace it to drive the viewer instead.
extern std::function<void(TViewForm& viewer)> ShowViewForm;
