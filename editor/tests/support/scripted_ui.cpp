/*
 * Keeps two separate sequences: a queue of answers that a test fills in advance, and a log of
 * calls that grows as the code under test uses the interface. Each box or dialog logs itself first
 * and only then asks Next for the front answer, so a call without a usable answer still shows in
 * the log. Beeps are logged but take no answer. The filling methods return the object, so a script
 * can be chained in the order the boxes will appear.
 */
#include "editor/tests/support/scripted_ui.h"

#include <gtest/gtest.h>

TScriptedUi& TScriptedUi::AnswerMessage(TDialogResult result) {
    answers_.push_back({TAnswerKind::Message, result, std::nullopt, 0});
    return *this;
}

TScriptedUi& TScriptedUi::AnswerInput(std::optional<std::string> text) {
    answers_.push_back({TAnswerKind::Input, TDialogResult::None, std::move(text), 0});
    return *this;
}

TScriptedUi& TScriptedUi::ChooseFile(std::string fileName, int filterIndex) {
    answers_.push_back({TAnswerKind::File, TDialogResult::Ok, std::move(fileName), filterIndex});
    return *this;
}

TScriptedUi& TScriptedUi::CancelFileDialog() {
    answers_.push_back({TAnswerKind::File, TDialogResult::Cancel, std::nullopt, 0});
    return *this;
}

std::vector<TScriptedUi::TCall> TScriptedUi::CallsOf(TCallKind kind) const {
    std::vector<TCall> found;
    for (const TCall& call : calls_) {
        if (call.kind == kind) {
            found.push_back(call);
        }
    }
    return found;
}

// An answer of another kind stays at the front, so one unexpected box does not use up what a later
// one needs. ADD_FAILURE does not stop the test, so callers must handle nullopt.
std::optional<TScriptedUi::TAnswer> TScriptedUi::Next(TAnswerKind kind, const char* what) {
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected " << what << ": no scripted answer left";
        return std::nullopt;
    }
    if (answers_.front().kind != kind) {
        ADD_FAILURE() << "unexpected " << what << ": the next scripted answer is of another kind";
        return std::nullopt;
    }
    // Copied first, because pop_front destroys the element.
    TAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

TDialogResult TScriptedUi::MessageBox(const std::string& text, TMessageKind kind,
                                      unsigned buttons) {
    TCall call;
    call.kind = TCallKind::Message;
    call.text = text;
    call.messageKind = kind;
    call.buttons = buttons;
    calls_.push_back(call);
    std::optional<TAnswer> answer = Next(TAnswerKind::Message, "message box");
    // Acts like a closed box: Cancel if it had that button, else None, as for kButtonsYesNo.
    if (!answer) {
        return (buttons & kButtonCancel) ? TDialogResult::Cancel : TDialogResult::None;
    }
    return answer->result;
}

bool TScriptedUi::InputQuery(const std::string& /*caption*/, const std::string& prompt,
                             std::string& text) {
    TCall call;
    call.kind = TCallKind::Input;
    call.text = prompt;
    calls_.push_back(call);
    std::optional<TAnswer> answer = Next(TAnswerKind::Input, "input box");
    // The outer optional is empty when no answer fits, the inner one when the script cancels.
    if (!answer || !answer->text) {
        return false;
    }
    text = *answer->text;
    return true;
}

bool TScriptedUi::RunFileDialog(TFileDialog& dialog, TCallKind kind) {
    TCall call;
    call.kind = kind;
    call.dialog = dialog;
    calls_.push_back(call);
    std::optional<TAnswer> answer =
        Next(TAnswerKind::File, kind == TCallKind::OpenDialog ? "open dialog" : "save dialog");
    if (!answer || answer->result != TDialogResult::Ok) {
        return false;
    }
    // Only ChooseFile queues a file answer with Ok, so the text is present here.
    dialog.fileName = *answer->text;
    if (answer->filterIndex != 0) {
        dialog.filterIndex = answer->filterIndex;
    }
    return true;
}

bool TScriptedUi::ExecuteOpenDialog(TFileDialog& dialog) {
    return RunFileDialog(dialog, TCallKind::OpenDialog);
}

bool TScriptedUi::ExecuteSaveDialog(TFileDialog& dialog) {
    return RunFileDialog(dialog, TCallKind::SaveDialog);
}

void TScriptedUi::Beep(TBeepKind kind) {
    TCall call;
    call.kind = TCallKind::Beep;
    call.beep = kind;
    calls_.push_back(call);
}
