#include "editor/qt/tests/support/qt_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/qt/application.h"

namespace fs = std::filesystem;

const char* TestPlatform = "offscreen";

QApplication& TestApplication() {
    // Kept to the end of the process: destroying it during static destruction crashes inside Qt.
    static QApplication* application = nullptr;
    if (application == nullptr) {
        static std::string data =
            (fs::temp_directory_path() / ("korvel-qt-data-" + std::to_string(getpid()))).string();
        fs::create_directories(data);
        // The screen of a common desktop (the platform's own is 800 x 600).
        const std::string screen = data + "/offscreen.json";
        std::ofstream(screen) << R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1280,
            "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        const std::string platform = std::string(TestPlatform) == "offscreen"
                                         ? "offscreen:configfile=" + screen
                                         : std::string(TestPlatform);
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(data, ignored);
        });
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", data.c_str(), 1);
        static int argc = 1;
        static char name[] = "korvel-test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        SetUpApplication();
        InstallMessagePump();
    }
    return *application;
}

std::vector<std::string> ToolBarOverflow(TKorvelMainWindow& window) {
    // Each layout done may ask for the one of a widget inside it.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    std::vector<std::string> hidden;
    auto* toolBar = window.findChild<QToolBar*>("ToolBar1");
    if (toolBar == nullptr) {
        return {"no tool bar"};
    }
    if (auto* more = toolBar->findChild<QToolButton*>("qt_toolbar_ext_button");
        more != nullptr && more->isVisible()) {
        hidden.push_back("»");
    }
    for (QAction* action : toolBar->actions()) {
        QWidget* button = toolBar->widgetForAction(action);
        if (!action->isSeparator() && (button == nullptr || !button->isVisible())) {
            hidden.push_back(action->text().toStdString());
        }
    }
    return hidden;
}

std::string BuiltAppDirectory() {
    return KORVEL_APP_DIR;
}

QString ScreenshotPath(const char* name) {
    const QString dir = QStringLiteral(KORVEL_APP_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + name;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void OnNextDialog(std::function<void(QDialog*)> step) {
    QTimer::singleShot(0, [step] {
        QDialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr && dialog->isVisible() && dialog->isActiveWindow();
        });
        ASSERT_TRUE(shown);
        step(dialog);
    });
}

TAppDirectory::TAppDirectory(TAppDirectoryFiles files) {
    char pattern[] = "/tmp/korvel-app-XXXXXX";
    path_ = mkdtemp(pattern);
    const fs::path built = BuiltAppDirectory();
    auto copy = [&](const char* name) { fs::copy_file(built / name, fs::path(path_) / name); };
    if (files.description) {
        copy("korvel.tli");
    }
    if (files.settings) {
        copy("SETTINGS.INI");
    }
    if (files.sample) {
        copy("sample.tlv");
    }
    if (files.resource) {
        fs::create_directories(fs::path(path_) / "PIECES");
        copy("PIECES/ERRMSG.TLV");
    }
    if (files.wizard) {
        fs::copy(built / "wizard", fs::path(path_) / "wizard");
    }
}

TAppDirectory::~TAppDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TAppDirectory::Read(const std::string& name) const {
    std::ifstream file(File(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void TAppDirectory::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
}

TStartOptions TAppDirectory::Options(std::vector<std::string> arguments) const {
    TStartOptions options;
    options.directory = path_;
    options.descriptionPath = File("korvel.tli");
    options.commandLine = {"korvel"};
    options.commandLine.insert(options.commandLine.end(), arguments.begin(), arguments.end());
    return options;
}

TWindowFixture::TWindowFixture(TAppDirectoryFiles files, std::vector<std::string> arguments)
    : dir(files), arguments_(std::move(arguments)) {
    TestApplication();
    SetUiServices(&ui);
}

TWindowFixture::~TWindowFixture() {
    window.reset();
    SetUiServices(nullptr);
}

void TWindowFixture::Start() {
    window = std::make_unique<TKorvelMainWindow>(dir.Options(arguments_));
    window->show();
    // Waits at most 50 rounds of 5 ms, about 250 ms, and then goes on even if FormShown() is still
    // false.
    for (int i = 0; i < 50 && !window->FormShown(); ++i) {
        QTest::qWait(5);
    }
    // FormShow runs from the event loop once the window is shown.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
