// The new-document wizard's walk through the questions of SETTINGS.INI, without a window: the
// question on display and its answers, Next, Back and Cancel, the automatic steps over questions
// that offer one answer or none, and the result list of fragment file names. The wizard dialog
// (editor/qt) shows its state and forwards the user's gestures to it.
//
// SETTINGS.INI: [WIZARD] QUESTION is the comma-separated list of the question sections in the
// order they are asked, LOCATION the folder of the fragment files. In a question section the
// QUESTION key holds the text of the question and every other key line is one answer: the key is
// shown, the value lists the answer's fragment files, separated by commas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/files/mem_ini_file.h"
#include "editor/model/ui_services.h"

// Fields of a comma-separated text, untrimmed, empty ones included; none for an empty text.
std::vector<std::string_view> SplitListFields(std::string_view text);
// Field number (1-based) of a comma-separated text, untrimmed. When the text has fewer fields
// the number becomes 0 and the last field is returned.
std::string GetListField(std::string_view text, int& number);

enum class TWizardResult { None, Ok, Cancel, Ignore };

class TWizardWalk {
  public:
    // A fragment file name and the number of the question it was recorded with.
    struct TResultFile {
        std::string name;
        int question = 0;
    };

    // What shows the walk's question: the dialog fills its label and list (nothing selected).
    class IView {
      public:
        virtual ~IView() = default;
        virtual void ShowQuestion(const std::string& question,
                                  const std::vector<std::string>& answers) = 0;
    };

    static constexpr char kNextCaption[] = "Далее";
    static constexpr char kLastCaption[] = "Ok";

    // The settings are the main window's; both must outlive the walk.
    TWizardWalk(const TMemIniFile& settings, IUiServices& ui);

    void SetView(IView* view) { view_ = view; }

    // When the wizard is shown: without any question it ends at once with Ignore, otherwise the
    // first question that offers a choice is shown.
    void FormShow();
    // Next (also a double click or Enter in the list) with the selected answer, -1 for none.
    void Next(int selected);
    // Back to the last question shown before that offered a choice.
    void Back();
    // Cancel, Esc and the close box: true when the wizard may close (its result is then set);
    // false when the user chose to go on.
    bool CloseQuery();

    int QuestionCount() const { return count_; }
    int CurrentQuestion() const { return current_; }
    const std::string& QuestionText() const { return questionText_; }
    std::vector<std::string> AnswerTexts() const;
    const std::string& NextCaption() const { return nextCaption_; }
    bool PrevEnabled() const { return shown_.size() > 1; }
    const std::vector<TResultFile>& ResultFiles() const { return results_; }
    // None while the wizard runs.
    TWizardResult Result() const { return result_; }
    bool Finished() const { return result_ != TWizardResult::None; }
    // [WIZARD] LOCATION, trimmed.
    std::string Location() const;

  private:
    void LoadWizard();
    void ShowQuestion();
    void AddAnswerFiles(const std::string& value);
    // Runs a step; an exception ends the wizard with Ignore after showing its text.
    template <typename TStep>
    void Guarded(TStep step);

    const TMemIniFile& settings_;
    IUiServices& ui_;
    IView* view_ = nullptr;
    std::vector<TMemIniFile::TKeyLine> wizardLines_;
    std::vector<std::string> sections_;  // the question sections, trimmed
    int count_ = 0;
    int current_ = 0;
    std::string questionText_;
    std::vector<TMemIniFile::TKeyLine> answers_;  // the current question's, in file order
    std::string nextCaption_ = kNextCaption;
    // Numbers of the questions shown with a choice, the one on display last.
    std::vector<int> shown_;
    std::vector<TResultFile> results_;
    TWizardResult result_ = TWizardResult::None;
};
