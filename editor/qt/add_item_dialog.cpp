#include "editor/qt/add_item_dialog.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "editor/form/add_item_form.h"
#include "editor/qt/error_display.h"
#include "editor/qt/no_current_row.h"

TAddItemDialog::TAddItemDialog(TAddItemForm& chooser, QWidget* owner)
    : QDialog(owner), chooser_(chooser) {
    setObjectName("AddItemForm");
    // A fixed single border without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString::fromStdString(chooser_.Caption));
    auto* layout = new QVBoxLayout(this);
    cbType = new QListWidget(this);
    cbType->setObjectName("cbType");
    for (const TAddItemEntry& entry : chooser_.Entries) {
        cbType->addItem(QString::fromStdString(entry.caption));
    }
    layout->addWidget(cbType);
    KeepNoCurrentRowOnFocus(cbType);
    cbType->installEventFilter(this);
    connect(cbType, &QListWidget::itemDoubleClicked, this, [this] { cbTypeDblClick(); });
    resize(320, 260);
    setFixedSize(size());
}

void TAddItemDialog::FormShow() {
    chooser_.FormShow();
    cbType->setFocus();
}

void TAddItemDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

bool TAddItemDialog::FormKeyDown(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            done(Accepted);
            return true;
        case Qt::Key_Escape:
            done(Rejected);
            return true;
        default:
            return false;
    }
}

void TAddItemDialog::cbTypeDblClick() {
    if (cbType->currentRow() >= 0) {
        done(Accepted);
    }
}

void TAddItemDialog::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyDown(event)) {
        QDialog::keyPressEvent(event);
    }
}

bool TAddItemDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbType && event->type() == QEvent::KeyPress &&
        FormKeyDown(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAddItemDialog::done(int result) {
    // OK without a chosen entry says so and leaves the list open.
    const int row = cbType->currentItem() != nullptr && cbType->currentItem()->isSelected()
                        ? cbType->currentRow()
                        : -1;
    if (!RunGuarded([&] { chooser_.FormCloseQuery(result == Accepted, row); })) {
        return;
    }
    QDialog::done(result);
}
