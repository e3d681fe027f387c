// The README's "Trying it without a terminal" as written: its commands start the terminal
// simulator (the test's own link in place of /tmp/ttyTERM, this build's tree in place of
// build/default) and stop it; in between the editor's window, on the port that the README's
// COMn names, reads the served sample log through F8.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/form/main_window_shell.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/view_form.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The lines of the first indented block of the README's section under the heading.
std::vector<std::string> FirstBlockOf(const std::string& readme, const std::string& heading) {
    std::vector<std::string> lines;
    const size_t section = readme.find("\n" + heading + "\n");
    if (section == std::string::npos) {
        return lines;
    }
    const size_t start = readme.find("\n\n    ", section);
    const size_t end = readme.find("\n\n", start + 2);
    for (size_t at = start + 2; at < end;) {
        const size_t next = readme.find('\n', at);
        lines.push_back(readme.substr(at + 4, next - at - 4));
        at = next + 1;
    }
    return lines;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(TryingWithoutATerminal, TheReadmesSimulatorServesTheSampleLogToF8) {
    const std::string readme = ReadText(PROJECT_SOURCE_DIR "/README.md");
    std::vector<std::string> block = FirstBlockOf(readme, "### Trying it without a terminal");
    ASSERT_EQ(3u, block.size());
    // The day the README has the user search.
    ASSERT_NE(std::string::npos, readme.find("set both dates to 30.12.2026"));

    TWindowFixture f;
    const std::string link = f.dir.File("ttyTERM");
    for (std::string& line : block) {
        ReplaceAll(line, "build/default/", PROJECT_BINARY_DIR "/");
        ReplaceAll(line, "/tmp/ttyTERM", link);
    }
    const std::string& start = block[0];
    const std::string& editor = block[1];
    const std::string& stop = block[2];
    ASSERT_EQ(" &", start.substr(start.size() - 2)) << start;
    // The editor's line: COMn=PATH, then the editor.
    const size_t equals = editor.find('=');
    const std::string variable = editor.substr(0, equals);
    ASSERT_EQ(0u, variable.find("COM")) << editor;
    ASSERT_EQ(0u, editor.find(variable + "=" + link + " " PROJECT_BINARY_DIR "/editor/korvel "))
        << editor;

    // The README's start and stop lines in one shell, which waits for the test in between.
    QProcess shell;
    shell.setWorkingDirectory(PROJECT_SOURCE_DIR);
    shell.start("/bin/bash",
                {"-c", QString::fromStdString(start + "\nread -r go\n" + stop + "\nwait %1\n")});
    ASSERT_TRUE(shell.waitForStarted());
    // Whatever ends the test, the shell goes on to the README's stop line.
    struct TStop {
        QProcess& shell;
        ~TStop() {
            if (shell.state() != QProcess::NotRunning) {
                shell.write("\n");
                shell.closeWriteChannel();
                shell.waitForFinished(10000);
            }
        }
    } stopAtTheEnd{shell};
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(link); }, 10000))
        << shell.readAllStandardError().toStdString();
    setenv(variable.c_str(), link.c_str(), 1);

    f.Start();
    // The bundled SETTINGS.INI names the README's port.
    EXPECT_EQ(std::stoi(variable.substr(3)), ComPortNumber);
    std::vector<std::string> errors;
    ShowErrorDialog = [&](TErrorForm& dialog) {
        errors.push_back(dialog.ErrorTextLabel->text().toStdString());
    };
    bool connected = false;
    std::string whole;
    std::string payments;
    ShowViewForm = [&](TViewForm& viewer) {
        viewer.show();
        connected = QTest::qWaitFor([&] { return viewer.Connected(); }, 30000);
        viewer.DateTimePicker1->setDate(QDate(2026, 12, 30));
        viewer.DateTimePicker2->setDate(QDate(2026, 12, 30));
        viewer.ReadToEndBtn->click();
        whole = viewer.LogText();
        // A new search for one event type.
        viewer.NewSearchBtn->click();
        viewer.EventFilterCheck->click();
        const auto items = viewer.EventFilterList->findItems("Оплата", Qt::MatchExactly);
        if (items.size() == 1) {
            items[0]->setCheckState(Qt::Checked);
        }
        viewer.ReadNextBtn->click();
        payments = viewer.LogText();
        viewer.resize(1000, 600);
        QTest::qWait(20);
        const QString screenshots = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
        QDir().mkpath(screenshots);
        viewer.grab().save(screenshots + "/trying_without_a_terminal.png");
        viewer.close();
    };
    QTest::keyClick(f.window.get(), Qt::Key_F8);
    ShowViewForm = [](TViewForm& viewer) { viewer.exec(); };
    ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    unsetenv(variable.c_str());

    EXPECT_TRUE(connected);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The sample's records as the viewer shows them from the file, without its header line.
    const std::string golden = ReadText(PROJECT_SOURCE_DIR "/editor/tests/data/EVENTLOG.txt");
    EXPECT_EQ(golden.substr(golden.find("\r\n") + 2), whole);
    EXPECT_EQ(2u, Count(payments, "30/12/26 ")) << payments;
    EXPECT_EQ(2u, Count(payments, " Оплата\r\n")) << payments;

    shell.write("\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(0, shell.exitCode()) << shell.readAllStandardError().toStdString();
    const std::string output = shell.readAllStandardOutput().toStdString();
    EXPECT_NE(std::string::npos, output.find("parameters held: 0 bytes")) << output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
