#include "editor/qt/qt_ui_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

#include "core/xml_message_sink.h"
#include "editor/qt/application_title.h"
#include "editor/qt/file_dialog_details.h"
#include "editor/qt/paint_now.h"
#include "editor/qt/qt_text.h"
#include "editor/qt/run_mode.h"

// The object is created on the first call and returned by reference, so a change made through it
// is seen by all later callers.
TRunMode& RunMode() {
    static TRunMode mode;
    return mode;
}

namespace {

void ToStandardError(const std::string& text) {
    if (RunMode().messagesToStandardError || RunMode().noDialogs) {
        // A reader's diagnostic may have left its line open.
        EndOpenXmlMessageLine(stderr);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

// The extension of a pattern as a name takes it (".tlv" of "*.tlv"); empty when it has none or
// is itself a pattern.
QString PatternExtension(const QString& pattern) {
    const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : pattern.mid(dot);
    return extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')) ||
                   extension.contains(QLatin1Char('['))
               ? QString()
               : extension;
}

bool RunFileDialog(TFileDialog& dialog, QFileDialog::AcceptMode mode) {
    if (RunMode().noDialogs) {
        return false;
    }
    QFileDialog box(QApplication::activeWindow(), Q(dialog.title));
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setProxyModel(new TFileDetailsModel(&box));
    // The Russian details are longer than the widths the dialog gives their columns: they take
    // the room of their text, the names what is left.
    if (auto* details = box.findChild<QTreeView*>("treeView")) {
        details->header()->setSectionResizeMode(TFileDetailsModel::kName, QHeaderView::Stretch);
        for (int column : {TFileDetailsModel::kSize, TFileDetailsModel::kType,
                           TFileDetailsModel::kDate}) {
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    box.setAcceptMode(mode);
    box.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
    // The editor asks about an existing file itself.
    box.setOption(QFileDialog::DontConfirmOverwrite);
    const std::vector<TNameFilter> filters = NameFiltersOf(dialog.filter);
    QStringList labels;
    for (const TNameFilter& filter : filters) {
        labels << filter.label;
    }
    box.setNameFilters(labels);
    // The dialog would take its patterns from a label's parentheses, which describe the entry for
    // the user only: the entry's own patterns filter the names instead, without regard to case,
    // and a name whose type changes gets the entry's plain extension.
    auto* model = box.findChild<QFileSystemModel*>();
    auto* nameEdit = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto apply = [&filters, &labels, model, nameEdit, mode](const QString& label, bool rename) {
        const qsizetype index = labels.indexOf(label);
        if (index < 0) {
            return;
        }
        if (model != nullptr) {
            model->setNameFilters(filters[index].patterns);
        }
        const QString extension = PatternExtension(filters[index].plainFirst);
        if (rename && mode == QFileDialog::AcceptSave && nameEdit != nullptr &&
            !extension.isEmpty()) {
            const QString name = nameEdit->text();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot > 0 && !name.mid(dot).contains(QLatin1Char('/'))) {
                nameEdit->setText(name.left(dot) + extension);
            }
        }
    };
    // After the dialog's own handling of the choice, which this then corrects.
    QObject::connect(&box, &QFileDialog::filterSelected, &box, [&apply, &box](const QString& label) {
        QTimer::singleShot(0, &box, [&apply, label] { apply(label, true); });
    });
    if (dialog.filterIndex >= 1 && dialog.filterIndex <= labels.size()) {
        box.selectNameFilter(labels[dialog.filterIndex - 1]);
    }
    apply(box.selectedNameFilter(), false);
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
    const qsizetype chosen = labels.indexOf(box.selectedNameFilter());
    if (chosen >= 0) {
        dialog.filterIndex = static_cast<int>(chosen) + 1;
    }
    return true;
}

}  // namespace

int TitleBarWidth(const QWidget& window) {
    // Title bars draw their text in a bold face, beside the icon and the window's buttons.
    QFont title = window.font();
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(window.windowTitle()) + kTitleBarButtonsWidth;
}

// Writes each letter as a class of both cases, so "*.tlv" becomes "*.[tT][lL][vV]". Characters
// without case, such as the star and the dot, are copied as they are.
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

std::vector<TNameFilter> NameFiltersOf(const std::string& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'));
    std::vector<TNameFilter> out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TNameFilter entry;
        entry.label = parts[i];
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (entry.plainFirst.isEmpty()) {
                entry.plainFirst = pattern.trimmed();
            }
            entry.patterns << CaselessPattern(pattern.trimmed());
        }
        out.push_back(entry);
    }
    return out;
}

// The order of the tests decides: No wins over Cancel, and Cancel over OK. Yes is never returned.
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
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(owner);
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
    const unsigned marked = buttons >> kDefaultButtonShift;
    for (auto [button, shown] :
         {std::pair{kButtonYes, QMessageBox::Yes}, std::pair{kButtonNo, QMessageBox::No},
          std::pair{kButtonOk, QMessageBox::Ok}, std::pair{kButtonCancel, QMessageBox::Cancel}}) {
        if ((marked & button) != 0 && standard.testFlag(shown)) {
            box.setDefaultButton(shown);
        }
    }
    // The box sizes itself to its text; a room as wide as the title keeps the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    const int answer = box.exec();
    // The caller may go on to wait for a device without the event loop (a key load after its
    // question): what the box covered is painted again before that.
    if (owner) {
        PaintNow(owner);
    }
    switch (answer) {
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
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(Q(caption));
    box.setLabelText(Q(prompt));
    box.setTextValue(Q(text));
    box.resize(std::max(box.sizeHint().width(), TitleBarWidth(box)), box.sizeHint().height());
    if (box.exec() != QDialog::Accepted) {
        return false;
    }
    text = box.textValue().toStdString();
    return true;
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
