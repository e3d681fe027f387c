/*
 * Writes each call of the main window as one line into a single shared list, so the order between
 * different kinds of calls can be checked as well. Calls that need an answer are recorded first
 * and then passed to the test's callback; without a callback they return false.
 */
#include "editor/tests/support/recording_view.h"

#include "editor/form/add_item_form.h"
#include "editor/form/wizard_walk.h"

// The space after the kind keeps whole words apart: "wait" finds "wait on", but "clip" does not
// find "clipboard set". Lines without arguments match by equality.
std::vector<std::string> TRecordingView::CallsOf(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call == kind || call.rfind(kind + " ", 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

void TRecordingView::ShowProgress(const std::string& text) {
    calls.push_back("progress " + text);
}

void TRecordingView::SetProgress(int percent) {
    calls.push_back("gauge " + std::to_string(percent));
}

void TRecordingView::HideProgress() {
    calls.push_back("hide");
}

void TRecordingView::ProcessPaintMessages() {
    calls.push_back("paint");
}

void TRecordingView::SetCaption(const std::string& caption) {
    calls.push_back("caption " + caption);
}

void TRecordingView::ShowStatus(const std::string& text) {
    calls.push_back("status " + text);
}

void TRecordingView::CloseWindow() {
    calls.push_back("close");
}

void TRecordingView::ApplyBusyState() {
    calls.push_back("busy");
}

void TRecordingView::SetWaitCursor(bool on) {
    calls.push_back(on ? "wait on" : "wait off");
}

// Recording comes first, so lines caused by the callback follow this one. An empty std::function
// would throw when called, so it is tested beforehand.
bool TRecordingView::EditItem(TValueRecord* item, TValueRecord* parent, bool canChange) {
    calls.push_back(std::string("edit ") + (canChange ? "1" : "0"));
    return onEditItem && onEditItem(item, parent, canChange);
}

bool TRecordingView::ChooseElement(TAddItemForm& chooser) {
    calls.push_back("choose " + std::to_string(chooser.Entries.size()));
    return onChooseElement && onChooseElement(chooser);
}

void TRecordingView::ShowWizard(TWizardWalk& walk) {
    calls.push_back("wizard");
    if (onShowWizard) {
        onShowWizard(walk);
    }
}

// Replaces the format's earlier bytes. Empty data still creates the entry, so HasClipboardFormat
// then finds it.
void TRecordingView::SetClipboardData(const std::string& format, std::span<const uint8_t> bytes) {
    calls.push_back("clipboard set " + format);
    clipboard[format].assign(bytes.begin(), bytes.end());
}

// When the format is missing, the caller's bytes stay as they were.
bool TRecordingView::GetClipboardData(const std::string& format, std::vector<uint8_t>& bytes) {
    calls.push_back("clipboard get " + format);
    const auto found = clipboard.find(format);
    if (found == clipboard.end()) {
        return false;
    }
    bytes = found->second;
    return true;
}

bool TRecordingView::HasClipboardFormat(const std::string& format) {
    calls.push_back("clipboard has " + format);
    return clipboard.contains(format);
}
