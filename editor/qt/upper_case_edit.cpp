#include "editor/qt/upper_case_edit.h"

#include <QLineEdit>
#include <QSignalBlocker>

void ShowInUpperCase(QLineEdit* edit) {
    const QString upper = edit->text().toUpper();
    if (upper == edit->text()) {
        return;
    }
    const QSignalBlocker blocker(edit);
    const int at = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(at);
}
