// The error dialog of a coded error: the message with the error text, and the error's hint as
// details that a button shows and hides by changing the dialog's height.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TErrorForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kHeightWithDetails = 300;
    static constexpr int kHeightWithoutDetails = 170;
    // The modal result of OK, Enter and Esc.
    static constexpr int kResultCancel = 2;

    explicit TErrorForm(QWidget* parent = nullptr);

    QLabel* ErrorTextLabel;
    QPlainTextEdit* ErrorDescrMemo;
    QPushButton* DescrBtn;
    QPushButton* OkBtn;
    // 0 details hidden, 1 shown.
    int DescrBtnTag = 0;

    void FormShow();
    void DescrBtnClick();

  protected:
    void showEvent(QShowEvent* event) override;
};
