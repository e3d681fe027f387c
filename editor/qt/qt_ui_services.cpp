#include "editor/qt/qt_ui_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <cstdio>

#include "core/xml_message_sink.h"
#include "editor/qt/application.h"
#include "editor/qt/run_mode.h"

TRunMode& RunMode() {
    static TRunMode mode;
    return mode;
}

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void ToStandardError(const std::string& text) {
    if (RunMode().messagesToStandardError || RunMode().noDialogs) {
        // A reader's diagnostic may have left its line open.
        EndOpenXmlMessageLine(stderr);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

bool RunFileDialog(TFileDialog& dialog, QFileDialog::AcceptMode mode) {
    if (RunMode().noDialogs) {
        return false;
    }
    QFileDialog box(QApplication::activeWindow(), Q(dialog.title));
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setAcceptMode(mode);
    box.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
    // The editor asks about an existing file itself.
    box.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFiltersOf(dialog.filter);
    box.setNameFilters(filters);
    if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size()) {
        box.selectNameFilter(filters[dialog.filterIndex - 1]);
    }
    if (!dialog.defaultExt.empty()) {
        box.setDefaultSuffix(Q(dialog.defaultExt));
    }
    if (!dialog.fileName.empty()) {
        box.selectFile(Q(dialog.fileName));
    }
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return false;
    }
    dialog.fileName = box.selectedFiles().first().toStdString();
    const qsizetype chosen = filters.indexOf(box.selectedNameFilter());
    if (chosen >= 0) {
        dialog.filterIndex = static_cast<int>(chosen) + 1;
    }
    return true;
}

}  // namespace

QString CaselessPattern(const QString& pattern) {
    QString out;
    for (QChar ch : pattern) {
        const QChar lower = ch.toLower();
        const QChar upper = ch.toUpper();
        if (lower != upper) {
            out += QLatin1Char('[') + lower + upper + QLatin1Char(']');
        } else {
            out += ch;
        }
    }
    return out;
}

QStringList NameFiltersOf(const std::string& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << CaselessPattern(pattern.trimmed());
        }
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

TDialogResult UnattendedAnswer(unsigned buttons) {
    if (buttons & kButtonNo) {
        return TDialogResult::No;
    }
    // OK beside Cancel asks whether to go on (with an empty file, say): without a user, don't.
    if (buttons & kButtonCancel) {
        return TDialogResult::Cancel;
    }
    return TDialogResult::Ok;
}

TDialogResult TQtUiServices::MessageBox(const std::string& text, TMessageKind kind,
                                        unsigned buttons) {
    ToStandardError(text);
    if (RunMode().noDialogs) {
        return UnattendedAnswer(buttons);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ApplicationTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(Q(text));
    switch (kind) {
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case TMessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMessageKind::Confirmation:
            box.setIcon(QMessageBox::Question);
            break;
    }
    QMessageBox::StandardButtons standard;
    if (buttons & kButtonYes) {
        standard |= QMessageBox::Yes;
    }
    if (buttons & kButtonNo) {
        standard |= QMessageBox::No;
    }
    if (buttons & kButtonOk) {
        standard |= QMessageBox::Ok;
    }
    if (buttons & kButtonCancel) {
        standard |= QMessageBox::Cancel;
    }
    box.setStandardButtons(standard == QMessageBox::NoButton ? QMessageBox::Ok : standard);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return TDialogResult::Yes;
        case QMessageBox::No:
            return TDialogResult::No;
        case QMessageBox::Ok:
            return TDialogResult::Ok;
        case QMessageBox::Cancel:
            return TDialogResult::Cancel;
        default:
            return TDialogResult::None;
    }
}

bool TQtUiServices::InputQuery(const std::string& caption, const std::string& prompt,
                               std::string& text) {
    if (RunMode().noDialogs) {
        return false;
    }
    bool ok = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), Q(caption),
                                                 Q(prompt), QLineEdit::Normal, Q(text), &ok);
    if (ok) {
        text = answer.toStdString();
    }
    return ok;
}

bool TQtUiServices::ExecuteOpenDialog(TFileDialog& dialog) {
    return RunFileDialog(dialog, QFileDialog::AcceptOpen);
}

bool TQtUiServices::ExecuteSaveDialog(TFileDialog& dialog) {
    return RunFileDialog(dialog, QFileDialog::AcceptSave);
}

void TQtUiServices::Beep(TBeepKind) {
    if (!RunMode().noDialogs) {
        QApplication::beep();
    }
}
