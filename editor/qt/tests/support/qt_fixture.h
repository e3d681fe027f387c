// The Qt tests' common ground: one offscreen application object for the process, and an
// application directory in a temporary folder with the bundled samples copied into it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/qt/main_window.h"
#include "editor/tests/support/scripted_ui.h"

// Creates the application on the offscreen platform the first time; file associations go to a
// temporary data directory, never the user's.
QApplication& TestApplication();
// The platform TestApplication starts on; a test that needs a display sets it (and DISPLAY)
// before the application is first made.
extern const char* TestPlatform;

struct TAppDirectoryFiles {
    bool description = true;  // korvel.tli
    bool resource = true;     // PIECES/ERRMSG.TLV
    bool settings = true;     // SETTINGS.INI
    bool sample = true;       // sample.tlv
    bool wizard = true;       // wizard/*.tlv, the fragment files of SETTINGS.INI's wizard
};

class TAppDirectory {
  public:
    explicit TAppDirectory(TAppDirectoryFiles files = {});
    ~TAppDirectory();
    TAppDirectory(const TAppDirectory&) = delete;
    TAppDirectory& operator=(const TAppDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    // Start options for a main window over this directory.
    TStartOptions Options(std::vector<std::string> arguments = {}) const;

  private:
    std::string path_;
};

// The captions of the tool bar's actions that the bar does not show itself (they went into its
// "»" menu), after the pending layouts are done; "»" when that button shows.
std::vector<std::string> ToolBarOverflow(TKorvelMainWindow& window);

// The bundled application directory of the build.
std::string BuiltAppDirectory();

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Where a test saves its screenshot: the build tree's editor/screenshots/.
QString ScreenshotPath(const char* name);
// Runs the step on the next modal dialog once it is shown and active.
void OnNextDialog(std::function<void(QDialog*)> step);

// A main window over an application directory with scripted user-interface services, shown and
// started (FormShow run).
class TWindowFixture {
  public:
    explicit TWindowFixture(TAppDirectoryFiles files = {}, std::vector<std::string> arguments = {});
    ~TWindowFixture();

    void Start();
    TKorvelForm& Form() { return window->Form(); }

    TScriptedUi ui;
    TAppDirectory dir;
    std::unique_ptr<TKorvelMainWindow> window;

  private:
    std::vector<std::string> arguments_;
};
