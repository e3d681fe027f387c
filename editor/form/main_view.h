// What the editor's logic asks of its main window: progress, caption, busy state, the cursor,
// the value editor, the new-document wizard and the clipboard. The Qt main window implements it; tests record the calls.
// The logic never reaches a widget any other way, so it runs without a display.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TAddItemForm;
struct TValueRecord;
class TWizardWalk;

class IMainView {
  public:
    virtual ~IMainView() = default;

    // The status label with the text and the gauge at 0.
    virtual void ShowProgress(const std::string& text) = 0;
    // The gauge's position, 0 to 100.
    virtual void SetProgress(int percent) = 0;
    virtual void HideProgress() = 0;
    // Paints what is pending and takes no user input.
    virtual void ProcessPaintMessages() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The status line's text (a note that needs no answer).
    virtual void ShowStatus(const std::string& text) = 0;
    // Closes the window once the command in hand has ended.
    virtual void CloseWindow() = 0;
    // Applies the form's busy state and expert mode to the actions and menus.
    virtual void ApplyBusyState() = 0;
    virtual void SetWaitCursor(bool on) = 0;

    // The value editor on one primitive item: canChange enables OK ("Отмена" beside it),
    // otherwise the dialog only shows the value ("Закрыть"). True when closed with OK; the item
    // then holds the new bytes.
    virtual bool EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) = 0;
    // The new-document wizard over the walk, modally; the walk's result tells how it ended.
    virtual void ShowWizard(TWizardWalk& walk) = 0;

    // The element chooser on the chooser's entries and caption, modal. True when closed with OK;
    // the chooser's SelectedIndex then holds the chosen entry.
    virtual bool ChooseElement(TAddItemForm& chooser) = 0;

    // The system clipboard under a format name ("TLV Data", "TLI Data"). Setting one format
    // keeps the clipboard's other formats; false when the clipboard holds no data of it.
    virtual void SetClipboardData(const std::string& format, std::span<const uint8_t> bytes) = 0;
    virtual bool GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes) = 0;
    virtual bool HasClipboardFormat(const std::string& format) = 0;
};
