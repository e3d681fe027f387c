// The editor's modal user-interface services: message boxes, the input box, the open and save
// dialogs and the beep. The logic above never calls a window library directly; the window layer
// installs its implementation at start, and tests install a scripted one that answers from a
// list. Texts are UTF-8 and are shown as plain text (messages may quote file content).
#pragma once

#include <cstdint>
#include <string>

enum class TMessageKind { Information, Warning, Error, Confirmation };

// Buttons of a message box, combined with |.
enum TMessageButtons : unsigned {
    kButtonOk = 1u << 0,
    kButtonCancel = 1u << 1,
    kButtonYes = 1u << 2,
    kButtonNo = 1u << 3,
    kButtonsOkCancel = kButtonOk | kButtonCancel,
    kButtonsYesNo = kButtonYes | kButtonNo,
    kButtonsYesNoCancel = kButtonYes | kButtonNo | kButtonCancel,
};

// The button that Enter presses, marked beside the buttons of a box:
// kButtonsYesNoCancel | DefaultButton(kButtonNo). Without a mark the box's first button is the
// default; a question whose first answer would replace or lose data marks the one that keeps it.
constexpr unsigned kDefaultButtonShift = 8;
constexpr unsigned DefaultButton(unsigned button) {
    return button << kDefaultButtonShift;
}

// The answer of a modal box; None when it was closed without pressing a button.
enum class TDialogResult : uint8_t { None = 0, Ok = 1, Cancel = 2, Yes = 3, No = 4 };

// The answer to the save question that the main window remembers (its modal result).
enum class TSaveAnswer : uint8_t { None = 0, Yes = 1, No = 2 };

enum class TBeepKind { Default, Error };

// What an open or save dialog keeps between showings: the editor proposes a name and a filter
// before it shows the dialog and reads the user's choice afterwards.
struct TFileDialog {
    std::string title;
    // Pairs of a description and a pattern list, all separated by '|', as
    // "Файлы параметров (*.tlv)|*.tlv|Файлы XML (*.xml)|*.xml"; a pattern list separates its
    // patterns by ';' ("*.tlv;*.R??;*.R"). Patterns match names without regard to case.
    std::string filter;
    // 1-based entry of the filter; on return the entry the user chose.
    int filterIndex = 1;
    // The proposed name before the dialog is shown; the chosen full path afterwards.
    std::string fileName;
    // Extension without the dot that the dialog gives a name typed without one; empty = none.
    std::string defaultExt;
};

class IUiServices {
  public:
    virtual ~IUiServices() = default;

    // A modal message box with the buttons given (a TMessageButtons combination, perhaps with
    // a DefaultButton mark).
    virtual TDialogResult MessageBox(const std::string& text, TMessageKind kind,
                                     unsigned buttons) = 0;
    // A modal one-line input box; true with the typed text, false (text unchanged) when cancelled.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& text) = 0;
    // Modal file dialogs; true when the user chose a file (dialog.fileName and
    // dialog.filterIndex then hold the choice), false when cancelled (dialog unchanged). The save
    // dialog asks nothing about existing files: the caller does.
    virtual bool ExecuteOpenDialog(TFileDialog& dialog) = 0;
    virtual bool ExecuteSaveDialog(TFileDialog& dialog) = 0;
    virtual void Beep(TBeepKind kind) = 0;
};

// The process-wide services; the window layer installs them at start, tests their own.
// UiServices() throws std::logic_error when none are installed.
void SetUiServices(IUiServices* services);
IUiServices& UiServices();

// The input box: the typed text, or the default text when the box was cancelled.
std::string InputBox(IUiServices& ui, const std::string& caption, const std::string& prompt,
                     const std::string& defaultText);
