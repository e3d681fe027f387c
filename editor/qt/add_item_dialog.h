// The element chooser's window: the list of elements that may be added, OK with Enter or a
// double click, Cancel with Escape. Its list and rules are the logic's TAddItemForm.
#pragma once

#include <QDialog>

class QListWidget;
class TAddItemForm;

class TAddItemDialog : public QDialog {
    Q_OBJECT
  public:
    TAddItemDialog(TAddItemForm& chooser, QWidget* owner = nullptr);

    QListWidget* cbType;

    void FormShow();
    // The form sees keys before its list: Enter closes with OK, Escape with Cancel.
    bool FormKeyDown(QKeyEvent* event);
    void cbTypeDblClick();

  protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TAddItemForm& chooser_;
};
