/*
 * Starts the editor, choosing between a normal and a batch run by the number of arguments and the
 * environment. The run mode and the Qt platform are settled before the application object exists;
 * then the user-interface services and the message pump are registered, and the window runs inside
 * the event loop. Registrations are undone before returning, because the services object is local
 * to the run.
 */
#include "editor/qt/application.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/main_window_shell.h"
#include "editor/qt/main_window.h"
#include "editor/qt/qt_ui_services.h"
#include "editor/qt/run_mode.h"
#include "terminal/message_pump.h"

namespace {

// A variable that is set but empty counts as absent.
bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

void InstallMessagePump() {
    SetMessagePumpHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

int RunKorvel(int argc, char** argv) {
    // Copied before QApplication is built, since that removes the options it recognises from argv.
    const std::vector<std::string> arguments(argv, argv + argc);
    // The program name is counted too, so more than two means at least two real arguments.
    const bool batch = arguments.size() > 2;
    const bool display = HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY");
    if (!display && !HasEnvironment("QT_QPA_PLATFORM")) {
        if (!batch) {
            std::fprintf(stderr,
                         "korvel: no display (DISPLAY and WAYLAND_DISPLAY are not set); a batch "
                         "run with two or more arguments works without one\n");
            return 1;
        }
        // Must come before the QApplication constructor, which picks the platform from this
        // variable.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    RunMode().messagesToStandardError = batch;
    // Read after the fallback above, so a batch run without a display gets no dialogs, and neither
    // does one started with "offscreen" set by hand.
    RunMode().noDialogs = batch && platform != nullptr && std::strcmp(platform, "offscreen") == 0;
    if (RunMode().noDialogs) {
        // Standard error carries the run's own messages only, not the windowing notes of a
        // platform without a screen (QT_LOGGING_RULES still turns them back on).
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("korvel");
    QApplication::setApplicationDisplayName("Настройка терминалов");
    TQtUiServices ui;
    SetUiServices(&ui);
    InstallMessagePump();
    int exitCode = 0;
    try {
        TStartOptions options;
        options.directory = ExecutableDirectory();
        options.commandLine = arguments;
        // Lives inside the try block, so it is destroyed before an error is shown and before the
        // services are withdrawn.
        TKorvelMainWindow window(std::move(options));
        window.show();
        application.exec();
        exitCode = window.ExitCode();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        if (!RunMode().noDialogs) {
            QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), error.what());
        }
        exitCode = -1;
    }
    SetMessagePumpHandler({});
    SetUiServices(nullptr);
    return exitCode;
}
