// The key loading dialog: three hexadecimal key components with their check values, the key's
// type, length and version, and for a KLK the PIN pad's serial number; loads the key into a
// terminal (binary mode) or a PIN pad (ASCII mode).
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "editor/form/key_form_state.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKorvelForm;

class TKeyForm : public QDialog {
    Q_OBJECT
  public:
    // The device is reached through sessions of the form; its SETTINGS.INI names the slot-9 key
    // file.
    explicit TKeyForm(TKorvelForm& form, QWidget* parent = nullptr);
    ~TKeyForm() override;

    QGroupBox* rgKeyType;
    QButtonGroup* KeyTypeButtons;  // ids 0 PIN, 1 MAC, 2 KLK
    QGroupBox* rgLen;
    QButtonGroup* LenButtons;  // ids 0 single, 1 double length
    QLineEdit* edVer;
    QLabel* Label10;
    QLineEdit* Edit4;
    QPushButton* btnReadSN;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLabel* stLen1;
    QLabel* stLen2;
    QLabel* stLen3;
    QLabel* stA1;
    QLabel* stA2;
    QLabel* stA3;
    QLabel* StatusLabel;
    QPushButton* BitBtn1;  // "Загрузить"
    QPushButton* BitBtn2;  // "Выход"
    QPushButton* BitBtn3;  // "Новый ключ"

    void FormShow();
    void SpeedButton1Click();
    void rgLenClick();
    void rgKeyTypeClick();
    // index 0 to 2: Edit1 to Edit3.
    void EditChange(int index);
    void EditExit(int index);
    void BitBtn1Click();
    void btnReadSNClick();

    int KeyHexLength() const;
    void ResetKeyForm(bool klk);
    void SetKeyStatus(const std::string& text);
    void CheckPinPadSerial();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    // The load procedure; checkOnly: only the PIN pad's serial number (started by a component).
    void LoadProcedure(bool checkOnly);
    void CheckComponent(int index);
    // Does what the step asks and shows the state.
    void Apply(const TKeyFormStep& step);
    // The components as the state has them: a field longer than its length is cut to it without
    // running its change handler.
    void ShowComponents();
    // Empties a component without running its change handler, and shows it empty.
    void EmptyComponent(int index);
    void EmptyComponents();

    TKorvelForm& form_;
    TKeyFormState state_;
    std::array<QLineEdit*, 3> components_{};
    std::array<QLabel*, 3> lengths_{};
    std::array<QLabel*, 3> checkValues_{};
};
