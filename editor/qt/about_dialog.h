// The about box: the application title and the program's version.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kResultOk = 1;

    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label3;
    QPushButton* SpeedButton1;

    void FormActivate();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
