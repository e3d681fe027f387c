// The new-document wizard ("Конструктор конфигурации"): the question at the top, its answers in
// a list, Back, Next and Cancel at the bottom. The walk (editor/form/wizard_walk.h) decides every
// step; the dialog shows it and hands it the user's gestures.
#pragma once

#include <QDialog>

#include "editor/form/wizard_walk.h"

class QLabel;
class QListWidget;
class QPushButton;

class TWizardForm : public QDialog, private TWizardWalk::IView {
    Q_OBJECT
  public:
    // Modal results, as the walk ended.
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultIgnore = 5;

    explicit TWizardForm(TWizardWalk& walk, QWidget* parent = nullptr);
    ~TWizardForm() override;

    // FormShow, then the dialog modally while a question waits for an answer: a wizard without
    // questions closes unseen.
    TWizardResult Execute();

    QLabel* QuestLabel;
    QListWidget* ItmBox;
    QPushButton* sbPrev;
    QPushButton* sbNext;
    QPushButton* sbCancel;

    void FormShow();
    void sbNextClick();
    void sbPrevClick();
    void sbCancelClick();
    void ItmBoxDblClick();
    // Enter is Next, Esc Cancel; true when the key was taken.
    bool ItmBoxKeyDown(int key);

  protected:
    // Esc, the close box and Cancel: the walk asks before the wizard closes.
    void reject() override;
    // The list's keys go to ItmBoxKeyDown.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowQuestion(const std::string& question,
                      const std::vector<std::string>& answers) override;
    // The buttons as the walk stands, and the end when it has ended.
    void Sync();
    int SelectedAnswer() const;

    TWizardWalk& walk_;
};
