// A main window for the logic's tests: every call of IMainView is kept in order as one line of
// text, the clipboard is a map of formats, and the value editor answers from a script.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/form/main_view.h"

class TRecordingView : public IMainView {
  public:
    // "progress <text>", "gauge <n>", "hide", "paint", "caption <text>", "status <text>",
    // "close", "busy", "wait on", "wait off", "edit <canChange 0|1>", "choose <entry count>",
    // "wizard", "clipboard set <format>", "clipboard get <format>", "clipboard has <format>".
    std::vector<std::string> calls;
    // Formats on the system clipboard and their bytes.
    std::map<std::string, std::vector<uint8_t>> clipboard;
    // Runs on each EditItem; its result is the dialog's (true: closed with OK). Without one the
    // dialog is closed with Cancel.
    std::function<bool(TValueRecord* item, TValueRecord* parent, bool canChange)> onEditItem;
    // Runs on each ChooseElement; its result is the chooser's (true: OK, with the chooser's
    // SelectedIndex set). Without one the chooser is closed with Cancel.
    std::function<bool(TAddItemForm& chooser)> onChooseElement;
    // Runs on each ShowWizard in place of the user (FormShow has not run yet). Without one the
    // wizard is not shown and ends as if closed at once.
    std::function<void(TWizardWalk& walk)> onShowWizard;

    // The calls of one kind (the first word of their line), in order.
    std::vector<std::string> CallsOf(const std::string& kind) const;

    void ShowProgress(const std::string& text) override;
    void SetProgress(int percent) override;
    void HideProgress() override;
    void ProcessPaintMessages() override;
    void SetCaption(const std::string& caption) override;
    void ShowStatus(const std::string& text) override;
    void CloseWindow() override;
    void ApplyBusyState() override;
    void SetWaitCursor(bool on) override;
    bool EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) override;
    bool ChooseElement(TAddItemForm& chooser) override;
    void ShowWizard(TWizardWalk& walk) override;
    void SetClipboardData(const std::string& format, std::span<const uint8_t> bytes) override;
    bool GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes) override;
    bool HasClipboardFormat(const std::string& format) override;
};
