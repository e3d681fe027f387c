// The event log viewer opening a 64 MiB log file (the largest it takes) on Qt's offscreen
// platform, with the terminal simulator as its device. Two files: the bundled sample's records
// over and over ("records"), and records without data ("empty records", the most entries per
// byte). Each file is opened in a child process of its own, and per file this prints the time
// from the click on "Открыть бинарный лог..." until the viewer is idle again (the text shown and
// painted); the peak resident memory of the whole process before the click, once the file is
// shown, and after the viewer was made larger (which lays the memo's text out afresh); the text
// shown and the memo's paragraphs. The parent watches the child's memory and stops it above a
// ceiling, so that a viewer that holds far too much does not take the machine with it.
//
// Usage: editor_log_bench [--ceiling MB (3000)] [--size MiB (64)]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "editor/qt/view_form.h"
#include "editor/form/main_window_shell.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// A resident-memory figure of a process in kilobytes ("VmHWM:" the peak, "VmRSS:" now).
long MemoryKb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample's header, then records up to size bytes: the sample's own records repeated, or
// records without data of every event in turn; the tail short of a whole record is padded with
// records without data, so that the file ends with a whole record.
void MakeLogFile(const std::string& path, size_t size, bool emptyRecords) {
    const std::string sample = ReadAll(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D");
    const size_t header = sample.find('\0') + 1;
    const std::string records = sample.substr(header);
    std::string bytes = sample.substr(0, header);
    bytes.reserve(size);
    uint32_t time = 0x45961C85;
    while (!emptyRecords && bytes.size() + records.size() <= size) {
        bytes += records;
    }
    for (uint8_t event = 0; bytes.size() + 6 <= size; ++event, ++time) {
        const char record[6] = {static_cast<char>(time), static_cast<char>(time >> 8),
                                static_cast<char>(time >> 16), static_cast<char>(time >> 24),
                                static_cast<char>(event % 48), 0};
        bytes.append(record, sizeof record);
    }
    bytes.resize(size, '\0');  // at most five bytes: a record cut short
    std::ofstream(path, std::ios::binary) << bytes;
}

struct TResult {
    double ms = 0;
    long baseKb = 0;
    long peakKb = 0;
    long resizedKb = 0;
    size_t textBytes = 0;
    int memoLines = 0;
};

// In the child: the viewer over the simulated terminal opens the file.
TResult OpenInViewer(const std::string& file) {
    TSimulatedDevice device;
    TWindowFixture fixture;
    fixture.Start();
    // The window reads its port from SETTINGS.INI: the simulator's again, at its speed.
    fixture.Form().Speed9600 = true;
    device.Select();
    ShowErrorDialog = [](TErrorForm& dialog) {
        std::fprintf(stderr, "error: %s\n", dialog.ErrorTextLabel->text().toUtf8().constData());
        std::_Exit(1);
    };
    TViewForm viewer(fixture.window.get(), *ResourceStream);
    viewer.show();
    if (!QTest::qWaitFor([&] { return viewer.Connected(); }, 20000)) {
        std::fprintf(stderr, "the viewer did not connect to the simulator\n");
        std::_Exit(1);
    }
    QTest::qWait(200);
    TResult result;
    result.baseKb = MemoryKb(getpid(), "VmHWM:");
    fixture.ui.ChooseFile(file);
    const TClock::time_point start = TClock::now();
    viewer.OpenBinaryLogBtn->click();
    // Idle: the event loop has nothing left to do and blocks.
    QEventLoop loop;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    result.ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    result.peakKb = MemoryKb(getpid(), "VmHWM:");
    // A wider viewer: the memo lays its whole text out afresh, then shows its middle.
    viewer.resize(1200, 900);
    QTest::qWait(200);
    viewer.Memo1->verticalScrollBar()->setValue(viewer.Memo1->verticalScrollBar()->maximum() / 2);
    QTest::qWait(200);
    result.resizedKb = MemoryKb(getpid(), "VmHWM:");
    result.textBytes = viewer.LogText().size();
    result.memoLines = viewer.Memo1->blockCount();
    return result;
}

// Runs the file in a child process; false when it failed or went above the ceiling.
bool RunInChild(const std::string& file, long ceilingKb, TResult& result, std::string& why) {
    const std::string out = file + ".result";
    const pid_t pid = fork();
    if (pid < 0) {
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        const TResult child = OpenInViewer(file);
        std::ofstream(out) << child.ms << ' ' << child.baseKb << ' ' << child.peakKb << ' '
                           << child.resizedKb << ' ' << child.textBytes << ' ' << child.memoLines
                           << '\n';
        std::_Exit(0);
    }
    const TClock::time_point start = TClock::now();
    int status = 0;
    long highKb = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        highKb = std::max(highKb, MemoryKb(pid, "VmRSS:"));
        if (highKb > ceilingKb) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            const double s = std::chrono::duration<double>(TClock::now() - start).count();
            char text[128];
            std::snprintf(text, sizeof text, "stopped above %ld MB after %.1f s in the child",
                          ceilingKb / 1024, s);
            why = text;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the child failed";
        return false;
    }
    std::ifstream in(out);
    in >> result.ms >> result.baseKb >> result.peakKb >> result.resizedKb >> result.textBytes >>
        result.memoLines;
    return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char** argv) {
    long ceilingMb = 3000;
    size_t sizeMiB = 64;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--ceiling") {
            ceilingMb = std::atol(argv[i + 1]);
        } else if (arg == "--size") {
            sizeMiB = static_cast<size_t>(std::atol(argv[i + 1]));
        }
    }
    char pattern[] = "/tmp/korvel-log-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = pattern;
    std::printf("event log viewer opening a %zu MiB log file, offscreen\n", sizeMiB);
    std::printf("%-14s %9s %10s %10s %10s %10s %10s\n", "file", "seconds", "base MB", "peak MB",
                "resized MB", "text MB", "paragraphs");
    int failed = 0;
    for (const bool empty : {false, true}) {
        const std::string name = empty ? "empty records" : "records";
        const std::string file = work + (empty ? "/empty.D" : "/records.D");
        MakeLogFile(file, sizeMiB << 20, empty);
        TResult result;
        std::string why;
        if (!RunInChild(file, ceilingMb * 1024, result, why)) {
            std::printf("%-14s %s\n", name.c_str(), why.c_str());
            ++failed;
        } else {
            std::printf("%-14s %9.2f %10.1f %10.1f %10.1f %10.1f %10d\n", name.c_str(),
                        result.ms / 1000, result.baseKb / 1024.0, result.peakKb / 1024.0,
                        result.resizedKb / 1024.0,
                        static_cast<double>(result.textBytes) / (1 << 20), result.memoLines);
        }
        std::fflush(stdout);
        fs::remove(file);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return failed == 0 ? 0 : 1;
}
