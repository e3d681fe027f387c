#include "editor/qt/error_display.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <cstdio>
#include <string>

#include "core/xml_message_sink.h"
#include "editor/model/app_exception.h"
#include "editor/form/error_text.h"
#include "editor/form/main_window_shell.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/run_mode.h"
#include "editor/model/silent_abort.h"
#include "editor/model/ui_services.h"

std::function<void(TErrorForm& dialog)> ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };

void ApplicationException(const std::exception& error) {
    const auto* plain = dynamic_cast<const EPlainException*>(&error);
    const int code = plain != nullptr ? plain->HelpContext() : 0;
    IUiServices& ui = UiServices();
    if (code == 0) {
        ui.MessageBox(error.what(), TMessageKind::Error, kButtonOk);
        return;
    }
    // The resource's bytes belong to the main window's model: none without one.
    const auto [text, hint] =
        CodedErrorTexts(error.what(), code, KorvelForm != nullptr ? ResourceStream.get() : nullptr);
    if (RunMode().messagesToStandardError || RunMode().noDialogs) {
        EndOpenXmlMessageLine(stderr);
        std::fprintf(stderr, "%s\n%s\n", text.c_str(), hint.c_str());
        std::fflush(stderr);
    }
    if (RunMode().noDialogs) {
        return;
    }
    TErrorForm dialog(QApplication::activeWindow());
    dialog.ErrorTextLabel->setText(QString::fromStdString(text));
    dialog.ErrorDescrMemo->setPlainText(QString::fromStdString(hint));
    ui.Beep(TBeepKind::Error);
    ShowErrorDialog(dialog);
}

// The abort handler stands before the general one, so a silent abort shows nothing. The inner try
// covers a failure of the display itself, which then falls back to standard error.
bool RunGuarded(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const EAbort&) {
    } catch (const std::exception& error) {
        try {
            ApplicationException(error);
        } catch (...) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
    return false;
}
