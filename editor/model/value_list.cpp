/*
 * Keeps the element lines of a list value with the selection and the mark of a freshly added line.
 * At most one line is new, and it is the selected one: Add selects before it marks, and moving the
 * selection, committing or deleting ends the mark. Reset must come first, since it sets the line
 * limit and the text that Add appends.
 */
#include "editor/model/value_list.h"

#include "core/tlv_defs.h"

void TValueList::Reset(const std::vector<std::string>& texts, const ValueSettings& settings) {
    lines_.clear();
    for (const std::string& text : texts) {
        lines_.push_back(TLine{text, false});
    }
    selected_ = -1;
    maxLines_ = MaxLinesOf(settings);
    newText_ = NewLineText(settings);
}

std::vector<std::string> TValueList::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(lines_.size());
    for (const TLine& line : lines_) {
        texts.push_back(line.text);
    }
    return texts;
}

void TValueList::Select(int row) {
    if (row < -1 || row >= static_cast<int>(lines_.size())) {
        row = -1;
    }
    if (row == selected_) {
        return;
    }
    if (selected_ >= 0) {
        lines_[static_cast<size_t>(selected_)].isNew = false;
    }
    selected_ = row;
}

void TValueList::MarkSelectedOld() {
    if (selected_ >= 0) {
        lines_[static_cast<size_t>(selected_)].isNew = false;
    }
}

bool TValueList::Add() {
    if (Full()) {
        return false;
    }
    lines_.push_back(TLine{newText_, false});
    // Select clears the mark of the line left behind, so the new line gets its own mark only
    // afterwards.
    Select(static_cast<int>(lines_.size()) - 1);
    lines_.back().isNew = true;
    return true;
}

std::string TValueList::FullHint() const {
    return "Список заполнен.\nМаксимальное количество значений:  " + std::to_string(maxLines_);
}

std::string TValueList::DeleteQuestion() const {
    if (selected_ < 0 || SelectedIsNew()) {
        return {};
    }
    return "Вы действительно хотите удалить элемент\n\"" +
           lines_[static_cast<size_t>(selected_)].text + "\"";
}

void TValueList::DeleteSelected() {
    if (!CanDelete()) {
        return;
    }
    lines_.erase(lines_.begin() + selected_);
    // The index now points at the following line. Deleting row 2 of three lines leaves it one past
    // the end, so it steps back to row 1.
    if (selected_ == static_cast<int>(lines_.size())) {
        selected_ = static_cast<int>(lines_.size()) - 1;
    }
}

void TValueList::Commit(size_t row, const std::string& text) {
    if (row >= lines_.size()) {
        return;
    }
    lines_[row].text = text;
    lines_[row].isNew = false;
}

std::string TValueList::NewLineText(const ValueSettings& settings) {
    size_t count = settings.ElementLength;
    if (settings.Format == kFormatHex) {
        count *= 2;
    }
    return std::string(count, '0');
}

size_t TValueList::MaxLinesOf(const ValueSettings& settings) {
    if (settings.DataType == kTypeChar) {
        // With a maximum of 10 characters and elements of 4 there is room for 2 lines. A maximum
        // of 3 would give 0, which means no limit, so it becomes 1.
        size_t element = settings.ElementLength ? settings.ElementLength : 1;
        size_t lines = settings.MaxLength / element;
        return settings.MaxLength == 0 ? 0 : (lines == 0 ? 1 : lines);
    }
    // The rules turn a missing maximum length into 1; a list of one element is no limit given.
    return settings.MaxLength >= 2 ? settings.MaxLength : 0;
}
