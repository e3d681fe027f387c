// The serial-number dialog: PIN-pad serial numbers of one territorial bank and branch, typed in
// or read from the device, appended to Serial.txt when it closes with OK.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "editor/form/serial_list.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TKorvelForm;

class TSernumForm : public QDialog {
    Q_OBJECT
  public:
    // The form's SETTINGS.INI gives the model and bank lists and the encoding of Serial.txt; the
    // device is read through a session of the form.
    explicit TSernumForm(TKorvelForm& form, QWidget* parent = nullptr);

    // Where OK appends the list; the main window gives the relative "Serial.txt".
    std::string SerialFilePath = "Serial.txt";

    QComboBox* cbTerbank;
    QLineEdit* edPelkar;
    QTabWidget* PageControl1;
    QWidget* tsSNList;
    QListWidget* lbSerNum;
    QPushButton* AddSNBtn;
    QPushButton* DelSNBtn;
    QWidget* tsAddSN;
    QComboBox* cbModel;
    QLineEdit* edSN;
    QPushButton* PPReadBtn;
    QPushButton* AcceptBtn;
    QPushButton* CancelBtn;

    void FormShow();
    void AddSNBtnClick();
    void DelSNBtnClick();
    void AcceptBtnClick();
    void CancelBtnClick();
    // True when the dialog may close with OK: a bank and a branch number are given and the list
    // went into the file.
    bool FormCloseQuery();
    void PPReadBtnClick();
    // Appends the list to the file; false (after telling the user) when it could not be written.
    bool WriteSerialFile(const std::string& path);

    // The entries in list order with their models.
    std::vector<TSerialEntry> Entries() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddEntry();
    // Focuses the missing field; raises its message, or beeps where it has none.
    void PointTo(TSerialMissing missing);

    TKorvelForm& form_;
    TSerialList list_;
};
