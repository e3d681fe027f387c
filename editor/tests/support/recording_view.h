// A main window for tests of the editor's logic: it records what the logic asks of the window.
#pragma once

#include <string>
#include <vector>

#include "editor/korvel_form.h"
#include "editor/main_view.h"

class TRecordingView : public IMainView {
  public:
    // Calls in order: "progress <text>", "gauge <percent>", "hide", "busy <the form's Busy>",
    // "cursor on", "cursor off", "close requested". Gauge calls are left out without gauge.
    std::vector<std::string> events;
    const TKorvelForm* form = nullptr;  // whose busy state ApplyBusyState records
    bool gauge = true;

    void ShowProgress(const std::string& text) override { events.push_back("progress " + text); }
    void SetProgress(int percent) override {
        if (gauge) {
            events.push_back("gauge " + std::to_string(percent));
        }
    }
    void HideProgress() override { events.push_back("hide"); }
    void ProcessPaintMessages() override {}
    void SetCaption(const std::string&) override {}
    void CloseWindow() override { events.push_back("close requested"); }
    void ApplyBusyState() override {
        events.push_back("busy " + std::to_string(form != nullptr ? form->Busy : -1));
    }
    void SetWaitCursor(bool on) override { events.push_back(on ? "cursor on" : "cursor off"); }
    bool EditItem(TValueRecord*, TValueRecord*, bool) override { return false; }
    void SetClipboardData(const std::string&, std::span<const uint8_t>) override {}
    bool GetClipboardData(const std::string&, std::vector<uint8_t>&) override { return false; }
    bool HasClipboardFormat(const std::string&) override { return false; }
};
