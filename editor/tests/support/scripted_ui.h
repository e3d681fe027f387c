// User-interface services that answer from a script, for tests: each message box, input box and
// file dialog takes the next answer, which must be of its kind; every call is recorded. A call
// with no answer left, or with an answer of another kind, fails the test and is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/model/ui_services.h"

class TScriptedUi : public IUiServices {
  public:
    enum class TCallKind { Message, Input, OpenDialog, SaveDialog, Beep };

    struct TCall {
        TCallKind kind = TCallKind::Message;
        std::string text;  // message text, or the input box's prompt
        TMessageKind messageKind = TMessageKind::Information;
        unsigned buttons = 0;
        TFileDialog dialog;  // a file dialog as it was shown
        TBeepKind beep = TBeepKind::Default;
    };

    // The next message box is answered with the result.
    TScriptedUi& AnswerMessage(TDialogResult result);
    // The next input box is confirmed with the text, or cancelled (nullopt).
    TScriptedUi& AnswerInput(std::optional<std::string> text);
    // The next file dialog (open or save) chooses the name; a filter index other than 0 also
    // selects that filter entry.
    TScriptedUi& ChooseFile(std::string fileName, int filterIndex = 0);
    TScriptedUi& CancelFileDialog();

    const std::vector<TCall>& Calls() const { return calls_; }
    std::vector<TCall> CallsOf(TCallKind kind) const;
    size_t UnusedAnswers() const { return answers_.size(); }

    TDialogResult MessageBox(const std::string& text, TMessageKind kind, unsigned buttons) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    bool ExecuteOpenDialog(TFileDialog& dialog) override;
    bool ExecuteSaveDialog(TFileDialog& dialog) override;
    void Beep(TBeepKind kind) override;

  private:
    enum class TAnswerKind { Message, Input, File };
    struct TAnswer {
        TAnswerKind kind;
        TDialogResult result = TDialogResult::None;
        std::optional<std::string> text;
        int filterIndex = 0;
    };

    std::optional<TAnswer> Next(TAnswerKind kind, const char* what);
    bool RunFileDialog(TFileDialog& dialog, TCallKind kind);

    std::deque<TAnswer> answers_;
    std::vector<TCall> calls_;
};

// Installs a scripted UI as the process-wide services for one scope.
class TScopedUi {
  public:
    explicit TScopedUi(IUiServices& ui) { SetUiServices(&ui); }
    ~TScopedUi() { SetUiServices(nullptr); }
    TScopedUi(const TScopedUi&) = delete;
    TScopedUi& operator=(const TScopedUi&) = delete;
};
