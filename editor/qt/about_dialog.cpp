#include "editor/qt/about_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/version_info.h"
#include "editor/qt/application_title.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutForm");
    setWindowTitle("О программе...");
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    picture->setFixedSize(32, 32);
    head->addWidget(picture);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    QFont large = Label1->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.5);
    Label1->setFont(large);
    head->addWidget(Label1, 1);
    layout->addLayout(head);
    auto* text = new QLabel(
        "Редактор наборов параметров платёжных терминалов: открывает, объединяет и сохраняет "
        "параметры в файлах TLV и XML, проверяет их по описанию и обменивается ими с "
        "терминалами через COM-порт.",
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    Label3 = new QLabel(this);
    Label3->setObjectName("Label3");
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label3->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label3);
    SpeedButton1 = new QPushButton("OK", this);
    SpeedButton1->setObjectName("SpeedButton1");
    layout->addWidget(SpeedButton1, 0, Qt::AlignCenter);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { done(kResultOk); });
    setFixedWidth(380);
}

void TAboutForm::FormActivate() {
    Label1->setText(ApplicationTitle());
    VersionInfo version;
    ReadVersionInfo(&version);
    Label3->setText(QString("Версия %1").arg(QString::fromStdString(version.text)));
}

// Showing and activating may both arrive for one opening, so the labels can be filled twice. The
// event still goes on to QDialog, which needs it for its own handling.
bool TAboutForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
        FormActivate();
    }
    return QDialog::event(event);
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Esc is caught here because QDialog would reject the dialog with result 0, while this
            // form reports kResultOk.
            done(kResultOk);
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
