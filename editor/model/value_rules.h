// The value rules of primitive items: the settings a tag's description gives its value, the
// display text of the bytes, the check of what the user typed and the bytes it becomes. The
// document loader calls SetItem with show off for every item it loads; the value editor dialog
// wraps the same object and shows the pages it fills.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/model/node_tree.h"

class TDescription;

struct ValueSettings {
    uint32_t DataType = 0;
    uint8_t Format = 0;
    uint8_t EditMode = 0;
    uint16_t ElementLength = 0;
    uint16_t MinLength = 0;
    uint16_t MaxLength = 0;
    double MinValue = 0;
    double MaxValue = 0;
    uint8_t HasMinValue = 0;
    uint8_t HasMaxValue = 0;
};

// A line of the named-value or bit list: its text and, when it has one, the value it stands
// for (named values: the value bytes; bits: the DF800C bit-number bytes).
struct TValueLine {
    std::string text;
    std::optional<std::vector<uint8_t>> value;
    bool ticked = false;  // bit list: the bit is set
};

// The page of the value editor a value is edited on.
enum class TValuePage { SingleLine, Memo, List, NamedValues, BitList };

// What the active page holds when the user confirms it.
struct TPageInput {
    std::string text;                // single line or memo
    std::vector<std::string> lines;  // list page
    int selectedLine = -1;           // named-value page: index into TValueRules::Lines
    std::vector<bool> ticked;        // bit list: one per line of TValueRules::Lines
};

class TValueRules {
  public:
    using TAdjustSettingsHook = std::function<void(TValueRules& editor, TValueRecord* item,
                                                   ValueSettings& settings, TValueRecord* parent)>;
    using TNamedValuesHook =
        std::function<void(TValueRules& editor, TValueRecord* item, std::vector<TValueLine>& list,
                           TValueRecord* parent)>;

    explicit TValueRules(const TDescription& description) : description_(description) {}

    // Derives settings, name and display text of the item from the description. With show on
    // it also fills the page data below. Throws EPlainException when the description cannot
    // govern the item; the item itself is never touched.
    void SetItem(TValueRecord* item, TValueRecord* parent, bool show = false);

    // Checks a typed text against the current settings; may rewrite it (trimmed, separators
    // replaced) as the control would show it. The message on failure, nullopt when accepted.
    std::optional<std::string> CheckText(std::string& text) const;
    // CheckText, and on failure the error beep and message box; false when refused.
    bool ValidateControl(std::string& text) const;

    // Replaces the item's bytes with the value the page holds. The new bytes are built aside:
    // a refused value throws and leaves the item as it was.
    void StoreValue(TValuePage page, const TPageInput& input);
    // The bytes StoreValue would write, without touching the item.
    std::vector<uint8_t> BuildValue(TValuePage page, const TPageInput& input) const;

    // The page the current value is edited on.
    TValuePage ActivePage() const;

    TValueRecord* Item = nullptr;
    TValueRecord* ParentItem = nullptr;
    ValueSettings Settings;
    uint8_t ListMode = 0;
    uint8_t MemoMode = 0;
    std::string NameText;     // at most 255 bytes of the name
    std::string DisplayText;  // at most 64 characters and "..."

    // Filled with show on: the line editor's most characters (0 = no limit), the element texts
    // (one per list line, or the single element), and the bit or named-value lines with the
    // matching named value.
    int InputLength = 0;
    std::vector<std::string> ElementTexts;
    std::vector<TValueLine> Lines;
    int MatchedLine = -1;

    TAdjustSettingsHook OnAdjustSettings;
    TNamedValuesHook OnGetNamedValues;

  private:
    void ShowElements(std::span<const uint8_t> value, bool show);
    const std::vector<TValueLine>& CaseLines(TTreeNode* definition);
    void ShowBitmask(TTreeNode* definition, std::span<const uint8_t> value, bool show);
    void ShowNamedValues(TTreeNode* definition, std::span<const uint8_t> value, bool show);
    std::string ElementText(const uint8_t* bytes, size_t length) const;
    void ConvertText(const std::string& text, uint8_t* out, size_t room) const;

    const TDescription& description_;
    int scale_ = 1;
    // What is read of the description for the items, converted from its code page: names by
    // the name bytes they came from, case lines by their definition. They hold while the
    // structure tree keeps its stamp (a load asks for the same few again and again).
    std::unordered_map<const TValueBytes*, std::string> names_;
    std::unordered_map<const TTreeNode*, std::vector<TValueLine>> caseLines_;
    TTreeStampWatch descriptionWatch_;
    void ForgetChangedDescription();
    const std::string& NameOf(const TValueBytes& name);
};

// Appends a text to a display text by the join rule: ", " between texts, at most 64 characters,
// "..." once the room is used up. Returns false once the text is full.
bool JoinDisplayText(std::string& display, const std::string& text);
// "%g" of a limit as the editor shows it: the shortest general form, up to 15 significant digits
// (-127, 2.55, 4294967295).
std::string FormatG(double value);
