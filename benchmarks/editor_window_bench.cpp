// The editor's main window on large parameter sets, on Qt's offscreen platform. Each run is a
// child process that starts the window as `korvel big.tlv` does (the application object, the Qt
// user-interface services, the message pump, the start options with the file on the command
// line) and measures:
// - the time from the process start to the first rows of the data tree painted (a paint of the
//   tree's viewport that asked the model for rows), and how many rows were asked for until then;
// - then, as a user goes through the set: the largest top-level node opened (Right), page down
//   many times, to the end (End), back to the start (Home) and a drag of the scroll bar's slider
//   from the top to the bottom; per step the time until the event loop is idle again (painted),
//   the model's data() questions and the distinct rows they named. A view that asks only for
//   what it shows stays near the visible rows per step.
// The sets are those of big_sets.sh (benchmarks/make_big_set.py: 125,000 and 500,000 items).
//
// Usage: editor_window_bench [--runs N (3)] [--shot DIR] [--start-only] [set.tlv ...]
//   without sets it makes the 125k and 500k sets in a temporary folder; --shot saves a picture
//   of the window at the first rows painted; --start-only ends each run there (for a profile of
//   the start).
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "editor/qt/application.h"
#include "editor/qt/main_window.h"
#include "editor/qt/qt_ui_services.h"
#include "editor/qt/tree_model.h"
#include "editor/model/ui_services.h"
#include "terminal/message_pump.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// One scroll step's figures.
struct TStep {
    std::string kind;
    double ms = 0;
    long dataCalls = 0;
    long rows = 0;
    bool painted = false;
};

// What one run measured.
struct TRun {
    double windowMs = 0;     // the window constructed
    double loadedMs = 0;     // the data model's last reset before the first rows
    double firstRowsMs = 0;  // the first paint with rows done
    long rowsBeforeFirst = 0;
    long gaugePaints = 0;  // the progress gauge painted during the start
    int resets = 0;           // of the data model until the first rows
    double afterResetMs = 0;  // the window's answers to them
    long dataCallsBeforeFirst = 0;
    long topRows = 0;
    long largestRows = 0;
    std::string largestName;
    int visibleRows = 0;
    int scrollMaximum = 0;
    std::vector<TStep> steps;
};

// Counts the model's questions and the viewport's paints.
class TProbe : public QObject {
  public:
    explicit TProbe(TTreeModel& model) {
        model.DataProbe = [this](const QModelIndex& index, int) {
            ++dataCalls;
            rows.insert(index.internalPointer());
        };
    }
    void Reset() {
        dataCalls = 0;
        rows.clear();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (onPaint) {
                onPaint();
            }
        }
        return QObject::eventFilter(watched, event);
    }

    long dataCalls = 0;
    std::unordered_set<void*> rows;
    long paints = 0;
    std::function<void()> onPaint;
};

class TPaintCounter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
    long paints = 0;
};

std::string AppDirectory(const std::string& built, const std::string& work) {
    // The executable's neighbours as the tests lay them out, so that nothing in the build tree
    // is written (the settings are saved on closing).
    const fs::path app = fs::path(work) / "app";
    fs::create_directories(app / "PIECES");
    for (const char* name : {"korvel.tli", "SETTINGS.INI", "PIECES/ERRMSG.TLV"}) {
        fs::copy_file(fs::path(built) / name, app / name, fs::copy_options::overwrite_existing);
    }
    return app.string();
}

// Runs the step's action, then the event loop until it goes idle (the paint, the delayed layout
// and the enabling rule of an idle window done); at most 10 s.
TStep Step(const std::string& kind, TProbe& probe, const std::function<void()>& action) {
    TStep step;
    step.kind = kind;
    probe.Reset();
    const long paints = probe.paints;
    QEventLoop loop;
    const QMetaObject::Connection idle =
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const TClock::time_point start = TClock::now();
    action();
    loop.exec();
    step.ms = MillisecondsSince(start);
    QObject::disconnect(idle);
    step.painted = probe.paints != paints;
    step.dataCalls = probe.dataCalls;
    step.rows = static_cast<long>(probe.rows.size());
    return step;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QRect SliderRect(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        bar);
}

void KeyClick(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The run's figures as lines "key value" and "step kind|ms|calls|rows|painted".
void WriteRun(const TRun& run, FILE* out) {
    std::fprintf(out,
                 "window %f\nloaded %f\nfirst %f\nrowsBefore %ld\ncallsBefore %ld\ngauge %ld\n"
                 "resets %d\nafterReset %f\n",
                 run.windowMs, run.loadedMs, run.firstRowsMs, run.rowsBeforeFirst,
                 run.dataCallsBeforeFirst, run.gaugePaints, run.resets, run.afterResetMs);
    std::fprintf(out, "topRows %ld\nvisible %d\nscrollMax %d\nlargestRows %ld\nlargest %s\n",
                 run.topRows, run.visibleRows, run.scrollMaximum, run.largestRows,
                 run.largestName.c_str());
    for (const TStep& step : run.steps) {
        std::fprintf(out, "step %s|%f|%ld|%ld|%d\n", step.kind.c_str(), step.ms, step.dataCalls,
                     step.rows, step.painted ? 1 : 0);
    }
}

// One run in this (child) process.
TRun RunOnce(const std::string& set, const std::string& app, const std::string& work,
             const std::string& shotDir, bool startOnly, FILE* out, TClock::time_point start) {
    const std::string screen = work + "/offscreen.json";
    // The screen of a common desktop, as the window tests have it.
    std::ofstream(screen) << R"({"screens": [{"name": "Bench", "x": 0, "y": 0, "width": 1280,
        "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    setenv("XDG_DATA_HOME", work.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
    static int argc = 2;
    static std::string program = "korvel";
    static std::string file;
    file = set;
    static char* argv[] = {program.data(), file.data(), nullptr};
    QApplication application(argc, argv);
    SetUpApplication();
    TQtUiServices ui;
    SetUiServices(&ui);
    InstallMessagePump();

    TRun run;
    TStartOptions options;
    options.directory = app;
    options.descriptionPath = app + "/korvel.tli";
    options.commandLine = {"korvel", set};
    TKorvelMainWindow window(std::move(options));
    run.windowMs = MillisecondsSince(start);
    TDataTreeView* view = window.vstTagTree;
    auto* model = dynamic_cast<TTreeModel*>(view->model());
    if (model == nullptr) {
        std::fprintf(stderr, "the data tree shows no tree model\n");
        std::exit(1);
    }
    TProbe probe(*model);
    view->viewport()->installEventFilter(&probe);
    TPaintCounter gauge;
    window.CGauge->installEventFilter(&gauge);
    // The window's own answer to a reset (the tree's expansion shown again) runs between the
    // model's reset and the end of its Reloaded signal, before this later connection.
    TClock::time_point reset;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
        reset = TClock::now();
        run.loadedMs = MillisecondsSince(start);
        ++run.resets;
    });
    QObject::connect(model, &TTreeModel::Reloaded, [&] { run.afterResetMs += MillisecondsSince(reset); });

    QEventLoop loop;
    bool painted = false;
    probe.onPaint = [&] {
        if (painted || probe.dataCalls == 0) {
            return;  // not yet a paint with rows
        }
        painted = true;
        // Fires once this paint and the rest of the repaint have been done.
        QTimer::singleShot(0, &loop, [&] {
            run.firstRowsMs = MillisecondsSince(start);
            loop.quit();
        });
    };
    QTimer::singleShot(120000, &loop, [&] { loop.quit(); });
    window.show();
    loop.exec();
    probe.onPaint = {};
    if (!painted) {
        std::fprintf(stderr, "the data tree painted no rows within 120 s\n");
        std::exit(1);
    }
    run.rowsBeforeFirst = static_cast<long>(probe.rows.size());
    run.gaugePaints = gauge.paints;
    QObject::disconnect(model, nullptr, nullptr, nullptr);
    window.CGauge->removeEventFilter(&gauge);
    run.dataCallsBeforeFirst = probe.dataCalls;
    run.topRows = model->rowCount(QModelIndex());
    if (!shotDir.empty()) {
        window.grab().save(QString::fromStdString(
            shotDir + "/" + fs::path(set).stem().string() + "_first_rows.png"));
    }

    if (startOnly) {
        // Ends here: the window's closing is not part of what a profile of the start shows.
        WriteRun(run, out);
        std::fclose(out);
        std::_Exit(0);
    }
    // What is left of the start settles before the steps.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The user opens the largest top-level node (the set's records) and scrolls through it.
    view->setFocus();
    QModelIndex largest;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        const QModelIndex top = model->index(row, 0, QModelIndex());
        if (!largest.isValid() || model->rowCount(top) > model->rowCount(largest)) {
            largest = top;
        }
    }
    run.largestRows = model->rowCount(largest);
    run.largestName = largest.data().toString().toStdString();
    view->setCurrentIndex(largest);
    QCoreApplication::processEvents();
    run.steps.push_back(Step("expand", probe, [&] { KeyClick(view, Qt::Key_Right); }));
    const int rowHeight = std::max(1, view->visualRect(largest).height());
    run.visibleRows = view->viewport()->height() / rowHeight;
    QScrollBar* bar = view->verticalScrollBar();
    run.scrollMaximum = bar->maximum();

    for (int i = 0; i < 50; ++i) {
        run.steps.push_back(Step("page down", probe, [&] { KeyClick(view, Qt::Key_PageDown); }));
    }
    run.steps.push_back(Step("to the end", probe, [&] { KeyClick(view, Qt::Key_End); }));
    run.steps.push_back(Step("to the start", probe, [&] { KeyClick(view, Qt::Key_Home); }));
    const QRect slider = SliderRect(bar);
    const QPoint grip = slider.center();
    run.steps.push_back(Step("drag: press", probe, [&] {
        SendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        bar->update();  // the pressed slider repaints itself only; the step waits for the tree
        view->viewport()->update();
    }));
    const int travel = bar->height() - slider.height();
    constexpr int kMoves = 30;
    for (int i = 1; i <= kMoves; ++i) {
        const QPoint to(grip.x(), grip.y() + travel * i / kMoves);
        run.steps.push_back(Step("drag: move", probe, [&] {
            SendMouse(bar, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        }));
    }
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(grip.x(), grip.y() + travel), Qt::LeftButton,
              Qt::NoButton);
    if (bar->value() != bar->maximum()) {
        std::fprintf(stderr, "the drag ended at %d of %d\n", bar->value(), bar->maximum());
    }
    model->DataProbe = {};
    view->viewport()->removeEventFilter(&probe);
    SetMessagePumpHandler({});
    SetUiServices(nullptr);
    return run;
}

bool ReadRun(const std::string& text, TRun& run) {
    std::istringstream in(text);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        any = true;
        if (key == "window") {
            run.windowMs = std::stod(value);
        } else if (key == "loaded") {
            run.loadedMs = std::stod(value);
        } else if (key == "first") {
            run.firstRowsMs = std::stod(value);
        } else if (key == "rowsBefore") {
            run.rowsBeforeFirst = std::stol(value);
        } else if (key == "callsBefore") {
            run.dataCallsBeforeFirst = std::stol(value);
        } else if (key == "resets") {
            run.resets = std::stoi(value);
        } else if (key == "afterReset") {
            run.afterResetMs = std::stod(value);
        } else if (key == "gauge") {
            run.gaugePaints = std::stol(value);
        } else if (key == "topRows") {
            run.topRows = std::stol(value);
        } else if (key == "visible") {
            run.visibleRows = std::stoi(value);
        } else if (key == "scrollMax") {
            run.scrollMaximum = std::stoi(value);
        } else if (key == "largestRows") {
            run.largestRows = std::stol(value);
        } else if (key == "largest") {
            run.largestName = value;
        } else if (key == "step") {
            TStep step;
            std::vector<std::string> parts;
            std::istringstream fields(value);
            for (std::string part; std::getline(fields, part, '|');) {
                parts.push_back(part);
            }
            if (parts.size() != 5) {
                return false;
            }
            step.kind = parts[0];
            step.ms = std::stod(parts[1]);
            step.dataCalls = std::stol(parts[2]);
            step.rows = std::stol(parts[3]);
            step.painted = parts[4] == "1";
            run.steps.push_back(step);
        }
    }
    return any;
}

// A run in a program of its own (this one, started again with --child): every run starts as a
// fresh `korvel big.tlv` does, its libraries loaded and its statics made; the time counts from
// before the start.
bool RunInChild(const std::string& set, const std::string& app, const std::string& work,
                const std::string& shotDir, bool startOnly, TRun& run) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           TClock::now().time_since_epoch())
                           .count();
    const std::string start = std::to_string(since);
    const std::string fd = std::to_string(pipeFds[1]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self,    "--child", start, fd, set, app, work,
                                     shotDir, startOnly ? "1" : "0"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        close(pipeFds[0]);
        execv(self.c_str(), argv.data());
        std::_Exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && ReadRun(text, run);
}

// The child's side: --child <start ns> <fd> <set> <app> <work> <shot dir> <start only>.
int ChildMain(char** argv) {
    const TClock::time_point start{std::chrono::nanoseconds(std::stoll(argv[2]))};
    FILE* out = fdopen(std::atoi(argv[3]), "w");
    if (out == nullptr) {
        return 1;
    }
    const TRun result =
        RunOnce(argv[4], argv[5], argv[6], argv[7], std::string(argv[8]) == "1", out, start);
    WriteRun(result, out);
    std::fclose(out);
    std::_Exit(0);  // the window and the application object are gone; skip the rest
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long ItemsOf(const std::string& path) {
    // Counts the TLV items of a file, constructed ones with their contents.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::function<long(size_t, size_t)> count = [&](size_t i, size_t end) {
        long items = 0;
        while (i < end) {
            const uint8_t first = data[i];
            size_t j = i + 1;
            if ((first & 0x1F) == 0x1F) {
                while (j < end && (data[j] & 0x80)) {
                    ++j;
                }
                ++j;
            }
            if (j >= end) {
                break;
            }
            size_t length = data[j++];
            if (length & 0x80) {
                const size_t n = length & 0x7F;
                length = 0;
                for (size_t k = 0; k < n && j < end; ++k) {
                    length = (length << 8) | data[j++];
                }
            }
            ++items;
            if (first & 0x20) {
                items += count(j, std::min(end, j + length));
            }
            i = j + length;
        }
        return items;
    };
    return count(0, data.size());
}

void PrintSet(const std::string& set, const std::vector<TRun>& runs) {
    std::vector<double> window, loaded, first, afterReset;
    for (const TRun& run : runs) {
        window.push_back(run.windowMs);
        loaded.push_back(run.loadedMs);
        first.push_back(run.firstRowsMs);
        afterReset.push_back(run.afterResetMs);
    }
    const TRun& last = runs.back();
    std::printf("\n%s: %ld items, %zu runs (medians)\n", fs::path(set).filename().c_str(),
                ItemsOf(set), runs.size());
    std::printf("  window made      %8.1f ms\n", Median(window));
    std::printf("  model loaded     %8.1f ms   (the data model's last reset)\n", Median(loaded));
    std::printf("  first rows       %8.1f ms   (painted, from the process start)\n",
                Median(first));
    std::printf("  after resets     %8.1f ms   (the window's answer to %d resets of the model)\n",
                Median(afterReset), last.resets);
    std::printf("  asked until then %8ld rows, %ld data() calls; %ld top-level rows\n",
                last.rowsBeforeFirst, last.dataCallsBeforeFirst, last.topRows);
    std::printf("  progress gauge   %8ld paints during the start\n", last.gaugePaints);
    std::printf("  expanded         %8ld rows under \"%s\"; %d rows visible, scroll range 0..%d\n",
                last.largestRows, last.largestName.c_str(), last.visibleRows, last.scrollMaximum);
    std::printf("  %-14s %6s %10s %10s %10s %12s %10s %10s\n", "step", "steps", "ms median",
                "ms max", "ms total", "calls/step", "rows/step", "rows max");
    std::vector<std::string> kinds;
    for (const TStep& step : last.steps) {
        if (std::find(kinds.begin(), kinds.end(), step.kind) == kinds.end()) {
            kinds.push_back(step.kind);
        }
    }
    for (const std::string& kind : kinds) {
        std::vector<double> times;
        double calls = 0;
        double rows = 0;
        long rowsMax = 0;
        int steps = 0;
        int unpainted = 0;
        double total = 0;
        for (const TRun& run : runs) {
            for (const TStep& step : run.steps) {
                if (step.kind != kind) {
                    continue;
                }
                times.push_back(step.ms);
                total += step.ms;
                calls += static_cast<double>(step.dataCalls);
                rows += static_cast<double>(step.rows);
                rowsMax = std::max(rowsMax, step.rows);
                ++steps;
                unpainted += step.painted ? 0 : 1;
            }
        }
        const double n = std::max(1, steps);
        std::printf("  %-14s %6d %10.2f %10.2f %10.1f %12.1f %10.1f %10ld%s\n", kind.c_str(),
                    steps / static_cast<int>(runs.size()), Median(times),
                    *std::max_element(times.begin(), times.end()), total / runs.size(),
                    calls / n, rows / n, rowsMax,
                    unpainted ? (" (" + std::to_string(unpainted) + " without a paint)").c_str()
                              : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 9 && std::string(argv[1]) == "--child") {
        return ChildMain(argv);
    }
    int runs = 3;
    std::string shotDir;
    bool startOnly = false;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--start-only") {
            startOnly = true;
        } else if (arg == "--shot" && i + 1 < argc) {
            shotDir = fs::absolute(argv[++i]).string();
        } else {
            sets.push_back(fs::absolute(arg).string());
        }
    }
    char pattern[] = "/tmp/korvel-window-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = pattern;
    const std::string built = PROJECT_BINARY_DIR "/editor";
    const std::string app = AppDirectory(built, work);
    if (sets.empty()) {
        for (const char* items : {"125000", "500000"}) {
            const std::string out = work + "/" + std::string(items).substr(0, 3) + "k.tlv";
            const std::string command = "python3 '" PROJECT_SOURCE_DIR
                                        "/benchmarks/make_big_set.py' '" +
                                        built + "/sample.tlv' '" + out + "' " + items;
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "failed: %s\n", command.c_str());
                return 1;
            }
            sets.push_back(out);
        }
    }
    std::printf("editor window on the offscreen platform; times from the process start\n");
    int failed = 0;
    for (const std::string& set : sets) {
        std::vector<TRun> results;
        for (int r = 0; r < runs; ++r) {
            TRun run;
            if (!RunInChild(set, app, work, r == 0 ? shotDir : std::string(), startOnly, run)) {
                std::fprintf(stderr, "run %d on %s failed\n", r + 1, set.c_str());
                ++failed;
                continue;
            }
            results.push_back(std::move(run));
        }
        if (!results.empty()) {
            PrintSet(set, results);
        }
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return failed == 0 ? 0 : 1;
}
