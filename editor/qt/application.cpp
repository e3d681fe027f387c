#include "editor/qt/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/form/main_window_shell.h"
#include "editor/qt/application_title.h"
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

bool SetUpApplication() {
    QApplication::setApplicationName("korvel");
    // Qt shows sizes, dates and file types as a Russian desktop would. The application object
    // took the user's C library locale, whose numbers the program's own texts and files never
    // use: they are written and read in the C locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "C");
    // Qt's own texts follow the program's language, not the user's locale.
    static QTranslator* translator = nullptr;
    if (translator == nullptr) {
        translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QStringLiteral("qtbase_ru"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            translator = nullptr;
            return false;
        }
        QCoreApplication::installTranslator(translator);
    }
    return true;
}

void InstallMessagePump() {
    SetMessagePumpHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

int RunKorvel(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const bool batch = arguments.size() > 2;
    const bool display = HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY");
    if (batch) {
        // A batch run is the same with or without a display: it never shows a window or waits on
        // a box, so it never touches the screen at all.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!display && !HasEnvironment("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "korvel: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY); пакетный запуск "
                     "с двумя и более аргументами работает и без него\n");
        return 1;
    }
    RunMode().messagesToStandardError = batch;
    RunMode().noDialogs = batch;
    if (RunMode().noDialogs) {
        // Standard error carries the run's own messages only, not the windowing notes of a
        // platform without a screen (QT_LOGGING_RULES still turns them back on).
        QLoggingCategory::setFilterRules(
            QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    }

    QApplication application(argc, argv);
    if (!SetUpApplication() && !batch) {
        std::fprintf(stderr, "korvel: qtbase_ru.qm not found; Qt's own texts stay in English\n");
    }
    TQtUiServices ui;
    SetUiServices(&ui);
    InstallMessagePump();
    int exitCode = 0;
    try {
        TStartOptions options;
        options.directory = ExecutableDirectory();
        options.commandLine = arguments;
        TKorvelMainWindow window(std::move(options));
        window.show();
        application.exec();
        exitCode = window.ExitCode();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        if (!RunMode().noDialogs) {
            QMessageBox::critical(nullptr, ApplicationTitle(), error.what());
        }
        exitCode = -1;
    }
    SetMessagePumpHandler({});
    SetUiServices(nullptr);
    return exitCode;
}
