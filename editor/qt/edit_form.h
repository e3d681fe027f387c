// The value editor: the modal dialog that shows the value of one primitive item on one of five
// pages (single line, memo, list of elements, named values, bits) and stores what the user
// confirms. Its rules are the form's TValueRules; its list page follows a TValueList. One
// instance serves the main window from its first showing to its closing.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <string>

#include "editor/model/value_list.h"
#include "editor/model/value_rules.h"

class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TKorvelForm;

// The list's line editor: it keeps every key it is given, so none reaches the list beneath.
class TInplaceEdit : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TEditForm : public QDialog {
    Q_OBJECT
  public:
    explicit TEditForm(TKorvelForm& form, QWidget* owner = nullptr);

    // The caller's decision before EditItem: OK enabled and shown with "Отмена" beside it, or
    // the value only shown, with "Закрыть". The dialog itself never changes the two buttons.
    void AllowChange(bool canChange);
    // SetItem with show on, then the modal run; true when closed with OK (the item then holds
    // the new bytes). Errors of SetItem pass to the caller before anything is shown.
    bool EditItem(TValueRecord* item, TValueRecord* parent);
    // The rules' SetItem; with show on the pages are reset first and filled after.
    void SetItem(TValueRecord* item, TValueRecord* parent, bool show);

    TValueRules& Rules() { return rules_; }
    const TValueList& ListLines() const { return list_; }
    // The page in use, and the line editor once made (null before).
    QWidget* ActivePage() const;
    TInplaceEdit* InplaceEditor() const;

    QLabel* Label1;
    QLabel* stName;
    QLabel* Label2;
    QLabel* stTag;
    QStackedWidget* PageControl1;
    QWidget* tsFloatEdit;
    QLineEdit* edFloater;
    QLabel* edFloaterHint;
    QWidget* tsMemo;
    QPlainTextEdit* Memo1;
    QLabel* MemoPos;
    QWidget* tsListBox;
    QListWidget* listB;
    QFrame* Panel1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QFrame* Bevel1;
    // Under the list: why Add was refused, hidden while there is nothing to say.
    QLabel* listBHint;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    QWidget* tsRadioGroup;
    QListWidget* rgCase;
    QWidget* tsCheckList;
    QListWidget* clbOptions;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void FormShow();
    // The OK sequence: true when the dialog may close with the result.
    bool FormCloseQuery(int result);
    // The dialog's own keys, before the control sees them; true when the key was used.
    bool FormKeyPress(QObject* target, QKeyEvent* event);
    void BitBtn1Click();
    void BitBtn2Click();
    void N1Click();
    void N2Click();
    void N3Click();
    bool listBKeyDown(QKeyEvent* event);
    // The line editor loses the focus: the line is validated and committed; a refused text keeps
    // the editor open and raises the silent abort.
    void InplaceExit();
    bool InplaceKeyPress(QKeyEvent* event);
    void PageControl1Change();
    void Memo1Change();
    void ShowInplaceEditor(QListWidget* list);

  protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreatePages();
    void ResetPages();
    void FillPages();
    TPageInput PageInput() const;
    std::string MemoText() const;
    void LimitMemoLength();
    void ShowListLines();
    void ShowListHint(const std::string& text);
    void SyncListSelection();
    // Commits a line being edited before a list command works on the lines; false when refused.
    bool CommitOpenLine();
    bool ListCanFocus() const;

    TKorvelForm& form_;
    TValueRules& rules_;
    TValueList list_;
    TValuePage page_ = TValuePage::SingleLine;
    TInplaceEdit* theEdit_ = nullptr;
    int inplaceRow_ = -1;
    bool inplaceChecking_ = false;
    int exitRuns_ = 0;  // exits of the line editor tried so far
    bool limitingMemo_ = false;
    // The memo's value as stored and as shown: an unchanged memo stores the bytes it was given.
    std::string memoOriginal_;
    QString memoShown_;
};
