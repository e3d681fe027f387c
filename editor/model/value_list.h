// The lines of the value editor's list page: the element texts, the selected line and, per line,
// the mark of a line that Add made and that was not committed yet. The window shows the lines and
// reports selection moves; every rule of Add, Change, Delete and the line editor lives here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "editor/model/value_rules.h"

class TValueList {
  public:
    // The lines of a newly shown value: nothing selected, no line new.
    void Reset(const std::vector<std::string>& texts, const ValueSettings& settings);

    size_t Count() const { return lines_.size(); }
    const std::string& Text(size_t row) const { return lines_[row].text; }
    std::vector<std::string> Texts() const;
    // The selected row, -1 for none.
    int Selected() const { return selected_; }
    // A move of the selection; the line left behind is no longer new.
    void Select(int row);
    bool IsNew(size_t row) const { return row < lines_.size() && lines_[row].isNew; }
    bool SelectedIsNew() const { return selected_ >= 0 && IsNew(static_cast<size_t>(selected_)); }
    // Change: the selected line is edited as an old line.
    void MarkSelectedOld();

    // The most lines the value may have; 0 when the description sets no limit.
    size_t MaxLines() const { return maxLines_; }
    bool Full() const { return maxLines_ != 0 && lines_.size() >= maxLines_; }
    // Appends a line of zeros, selects it and marks it new; false (nothing done) when full.
    bool Add();
    // What the list page says when Add is refused because the list is full.
    std::string FullHint() const;
    // A line is selected and it is not the last one left.
    bool CanDelete() const { return selected_ >= 0 && lines_.size() >= 2; }
    // The confirmation a delete of the selected line asks for; empty for a new line.
    std::string DeleteQuestion() const;
    // Deletes the selected line (CanDelete must hold); the line after it, or the last line when it
    // was the last, becomes the selected one.
    void DeleteSelected();
    // The line editor's text becomes the line's; the line is no longer new.
    void Commit(size_t row, const std::string& text);

    // What Add appends: "0" characters, two a byte for the HEX format.
    static std::string NewLineText(const ValueSettings& settings);
    // The element count the description allows (0: no limit). A number's maximum length counts
    // elements, a text's counts characters of the whole value.
    static size_t MaxLinesOf(const ValueSettings& settings);

  private:
    struct TLine {
        std::string text;
        bool isNew = false;
    };
    std::vector<TLine> lines_;
    int selected_ = -1;
    size_t maxLines_ = 0;
    std::string newText_;
};
