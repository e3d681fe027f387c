#include "editor/form/wizard_walk.h"

#include <exception>

namespace {

const char kWizardSection[] = "WIZARD";
const char kQuestionKey[] = "QUESTION";
const char kLocationKey[] = "LOCATION";

// The value of the first line of the key, "" when there is none.
std::string ValueOf(const std::vector<TMemIniFile::TKeyLine>& lines, std::string_view key) {
    for (const TMemIniFile::TKeyLine& line : lines) {
        if (SameTextNoCase(line.key, key)) {
            return line.value;
        }
    }
    return {};
}

}  // namespace

std::vector<std::string_view> SplitListFields(std::string_view text) {
    std::vector<std::string_view> fields;
    if (text.empty()) {
        return fields;
    }
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',', start)) {
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

std::string GetListField(std::string_view text, int& number) {
    const std::vector<std::string_view> fields = SplitListFields(text);
    if (number >= 1 && static_cast<size_t>(number) <= fields.size()) {
        return std::string(fields[static_cast<size_t>(number) - 1]);
    }
    number = 0;
    return fields.empty() ? std::string() : std::string(fields.back());
}

TWizardWalk::TWizardWalk(const TMemIniFile& settings, IUiServices& ui)
    : settings_(settings), ui_(ui) {}

std::vector<std::string> TWizardWalk::AnswerTexts() const {
    std::vector<std::string> texts;
    texts.reserve(answers_.size());
    for (const TMemIniFile::TKeyLine& answer : answers_) {
        texts.push_back(answer.key);
    }
    return texts;
}

std::string TWizardWalk::Location() const {
    return ValueOf(wizardLines_, kLocationKey);
}

template <typename TStep>
void TWizardWalk::Guarded(TStep step) {
    try {
        step();
    } catch (const std::exception& error) {
        current_ = 0;
        result_ = TWizardResult::Ignore;
        ui_.MessageBox(error.what(), TMessageKind::Error, kButtonOk);
    }
}

void TWizardWalk::LoadWizard() {
    wizardLines_ = settings_.ReadSectionLines(kWizardSection);
    sections_.clear();
    // An empty list names no question rather than one without a name.
    const std::string questions = ValueOf(wizardLines_, kQuestionKey);
    for (std::string_view field : SplitListFields(questions)) {
        sections_.emplace_back(TrimIniBlanks(field));
    }
    count_ = static_cast<int>(sections_.size());
    current_ = 0;
}

void TWizardWalk::FormShow() {
    Guarded([this] {
        LoadWizard();
        if (count_ == 0) {
            result_ = TWizardResult::Ignore;
            return;
        }
        Next(-1);
    });
}

void TWizardWalk::ShowQuestion() {
    answers_ = settings_.ReadSectionLines(sections_[static_cast<size_t>(current_) - 1]);
    questionText_.clear();
    for (auto line = answers_.begin(); line != answers_.end(); ++line) {
        if (SameTextNoCase(line->key, kQuestionKey)) {
            questionText_ = line->value;
            answers_.erase(line);
            break;
        }
    }
    if (view_ != nullptr) {
        view_->ShowQuestion(questionText_, AnswerTexts());
    }
}

void TWizardWalk::AddAnswerFiles(const std::string& value) {
    for (std::string_view field : SplitListFields(value)) {
        std::string_view name = TrimIniBlanks(field);
        if (!name.empty()) {
            results_.push_back({std::string(name), current_});
        }
    }
}

void TWizardWalk::Next(int selected) {
    if (Finished()) {
        return;
    }
    Guarded([this, selected] {
        const bool chosen = selected >= 0 && static_cast<size_t>(selected) < answers_.size();
        if (!chosen && answers_.size() > 1) {
            ui_.Beep(TBeepKind::Error);
            ui_.MessageBox("Элемент не выбран!", TMessageKind::Error, kButtonOk);
            return;
        }
        std::string answer = chosen ? answers_[static_cast<size_t>(selected)].value : "";
        bool hasAnswer = chosen;
        // Questions that offer one answer or none are passed in this loop, however many follow.
        for (;;) {
            ++current_;
            if (current_ > count_) {
                result_ = TWizardResult::Ok;
            } else {
                nextCaption_ = current_ == count_ ? kLastCaption : kNextCaption;
            }
            // A chosen answer is recorded with the number of the question after it.
            if (hasAnswer) {
                AddAnswerFiles(answer);
                hasAnswer = false;
            }
            if (Finished()) {
                return;
            }
            ShowQuestion();
            if (answers_.empty()) {
                continue;
            }
            if (answers_.size() == 1) {
                AddAnswerFiles(answers_.front().value);
                continue;
            }
            shown_.push_back(current_);
            return;
        }
    });
}

void TWizardWalk::Back() {
    if (Finished() || !PrevEnabled()) {
        return;
    }
    Guarded([this] {
        shown_.pop_back();
        const int target = shown_.back();
        // Every name recorded from that question's answer on goes: they carry higher numbers.
        while (!results_.empty() && results_.back().question > target) {
            results_.pop_back();
        }
        current_ = target;
        nextCaption_ = current_ == count_ ? kLastCaption : kNextCaption;
        ShowQuestion();
    });
}

bool TWizardWalk::CloseQuery() {
    if (Finished()) {
        return true;
    }
    if (current_ == 0) {
        result_ = TWizardResult::Ignore;
        return true;
    }
    if (ui_.MessageBox("Вы действительно хотите прервать работу конструктора?",
                       TMessageKind::Confirmation, kButtonsYesNo) != TDialogResult::Yes) {
        return false;
    }
    result_ = TWizardResult::Cancel;
    return true;
}
