// Value settings from a tag's governing definition, display texts, input checks and storing.
#include "editor/model/value_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/code_page.h"
#include "core/decimal_separator.h"
#include "core/text_utils.h"
#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/model/description.h"
#include "editor/model/node_value.h"
#include "editor/model/ui_services.h"

namespace {

constexpr size_t kDisplayChars = 64;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a Cyrillic letter of two
// bytes counts once.
size_t CharCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char ch : text) {
        count += (ch & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The first n characters (code points) of a UTF-8 text.
std::string CutChars(const std::string& text, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut waits for the first byte of character n + 1, so the continuation bytes of
            // character n stay with it and no letter is split.
            if (count == n) {
                return text.substr(0, i);
            }
            ++count;
        }
    }
    return text;
}

// OEM text of a description field up to its first zero byte, as UTF-8.
std::string OemText(const uint8_t* bytes, size_t length) {
    size_t n = 0;
    while (n < length && bytes[n] != 0) {
        ++n;
    }
    return Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// A missing child and a child without bytes both give an empty text, so callers need no null
// check.
std::string FieldText(const TDescription& description, TTreeNode* node, uint32_t tag) {
    const TValueBytes* value = NodeBytes(description.FindChild(node, tag));
    return value ? OemText(value->data(), value->size()) : std::string();
}

std::string Format(const char* pattern, int value) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Covers the space and all control characters. The parameter is unsigned because UTF-8 bytes from
// 0x80 up would be negative in a signed char and pass as blanks.
bool IsTrimmed(unsigned char ch) {
    return ch <= ' ';
}

// Bytes per number element; 0 marks a type that is no number, which WidthRange relies on.
uint32_t TypeWidth(uint32_t dataType) {
    return dataType == kTypeByte ? 1 : dataType == kTypeWord ? 2 : dataType == kTypeDword ? 4 : 0;
}

// The stored numbers a number element's width holds, in stored units: signed for PERCENT, which
// reads them so, unsigned otherwise. None for a type that is no number.
struct TWidthRange {
    double min;
    double max;
};

std::optional<TWidthRange> WidthRange(const ValueSettings& s) {
    const uint32_t width = TypeWidth(s.DataType);
    if (width == 0) {
        return std::nullopt;
    }
    // A BYTE spans 256 stored values: 0 to 255, or -128 to 127 for PERCENT. A double holds even
    // the DWORD bounds exactly.
    const double span = std::ldexp(1.0, static_cast<int>(8 * width));
    if (s.Format == kFormatPercent) {
        return TWidthRange{-span / 2, span / 2 - 1};
    }
    return TWidthRange{0, span - 1};
}

// A format the data type does not show becomes the type's default format.
void KeepFormat(ValueSettings& s, std::initializer_list<uint8_t> kept, uint8_t otherwise) {
    if (std::find(kept.begin(), kept.end(), s.Format) == kept.end()) {
        s.Format = otherwise;
    }
}

// True when the line's bytes begin with the stored value: a stored 05 matches a line of 05 00, but
// a stored 05 00 does not match a line of 05. An empty value matches no line.
bool StartsWith(std::span<const uint8_t> line, std::span<const uint8_t> value) {
    return !value.empty() && line.size() >= value.size() &&
           std::equal(value.begin(), value.end(), line.begin());
}

}  // namespace

// Fifteen significant digits print the largest DWORD as 4294967295 instead of in exponent form,
// and 25.5 without trailing digits.
std::string FormatG(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Appends one element to the comma-separated display text; false tells the caller that the text is
// full and closed with dots. At 61 characters the separator still leaves room for one more
// character, at 62 the dots are added instead. The dots come on top of the limit, so a text of 64
// characters ends up with 67. Callers must stop after a false, or further dots would follow.
bool JoinDisplayText(std::string& display, const std::string& text) {
    if (!display.empty() && CharCount(display) + 2 >= kDisplayChars) {
        display += "...";
        return false;
    }
    if (!display.empty()) {
        display += ", ";
    }
    display = CutChars(display + text, kDisplayChars);
    return true;
}

// Both caches are keyed by addresses inside the description tree. After a change there an address
// may be gone or belong to something else, so both are emptied before either is looked up.
void TValueRules::ForgetChangedDescription() {
    if (descriptionWatch_.Moved(*description_.StructureTree())) {
        names_.clear();
        caseLines_.clear();
    }
}

// Gives the decoded name, converting it once per name field. The key is the address of the field's
// bytes, not their content, and the reference is good only until the cache is next cleared.
const std::string& TValueRules::NameOf(const TValueBytes& name) {
    ForgetChangedDescription();
    auto found = names_.find(&name);
    if (found == names_.end()) {
        found = names_.emplace(&name, OemText(name.data(), std::min<size_t>(name.size(), 255))).first;
    }
    return found->second;
}

// Derives everything the editor needs to show and check one item: its name, settings, page mode,
// limits and texts. The steps build on each other: read the definition, let the hook adjust it,
// fill in defaults by format and type, clamp and scale the limits, then show the value. With show
// false only the display text is produced, and the element texts and lines stay empty.
void TValueRules::SetItem(TValueRecord* item, TValueRecord* parent, bool show) {
    // Cleared before the lookups below, which may throw: after a failure no texts or settings of
    // the previous item remain.
    NameText.clear();
    DisplayText.clear();
    Settings = ValueSettings{};
    ListMode = 0;
    MemoMode = 0;
    InputLength = 0;
    ElementTexts.clear();
    Lines.clear();
    MatchedLine = -1;
    scale_ = 1;
    Item = item;
    ParentItem = parent;
    uint32_t tag = item ? item->tag : 0;

    // Two lookups serve one tag: the first node supplies the name, the second the type, format,
    // limits and cases. Either one missing ends the call.
    TTreeNode* tagDefinition = description_.FindTagDefinition(tag);
    TTreeNode* definition = description_.FindTypeDefinition(tag);
    if (!tagDefinition) {
        throw EPlainException("Не найдено описание тэга");
    }
    if (!definition) {
        throw EPlainException("Не найдено описание типа данных тэга");
    }

    const TValueBytes* name = NodeBytes(description_.FindChild(tagDefinition, kTagName));
    // A definition without a name still names its tag.
    NameText = name ? NameOf(*name) : UpperHex(tag);

    ValueSettings& s = Settings;
    auto field = [&](uint32_t fieldTag) {
        return NodeBytes(description_.FindChild(definition, fieldTag));
    };
    if (auto v = field(kTagDataType)) {
        s.DataType = ReadLittleEndian(*v, 4);
    }
    if (auto v = field(kTagDataFormat)) {
        // Reading byte 0 needs no size check, because NodeBytes gives null for a field without
        // bytes.
        s.Format = (*v)[0];
    }
    if (auto v = field(kTagEditMode)) {
        s.EditMode = (*v)[0];
    }
    if (auto v = field(kTagMinValue)) {
        s.MinValue = ReadLittleEndian(*v, 4);
        s.HasMinValue = 1;
    }
    if (auto v = field(kTagMaxValue)) {
        s.MaxValue = ReadLittleEndian(*v, 4);
        s.HasMaxValue = 1;
    }
    if (auto v = field(kTagMinLength)) {
        s.MinLength = static_cast<uint16_t>(ReadLittleEndian(*v, 2));
        // The minimum length doubles as the length of one element until the type rules below
        // replace it or keep it.
        s.ElementLength = s.MinLength;
    }
    if (auto v = field(kTagMaxLength)) {
        s.MaxLength = static_cast<uint16_t>(ReadLittleEndian(*v, 2));
    }

    // Runs after the description is read and before any default is filled in, so a limit set by
    // the hook counts as stated and a field it leaves at zero still gets its default.
    if (OnAdjustSettings) {
        OnAdjustSettings(*this, item, s, parent);
    }

    // Remembered now because the code below sets the same flags for defaults too, and only
    // defaults are clamped to the width later.
    const bool statedMin = s.HasMinValue != 0;
    const bool statedMax = s.HasMaxValue != 0;
    int extra = 0;
    if (s.Format == kFormatPercent) {
        // PERCENT is stored in tenths: the default maximum 1000 stands for 100.0, and the default
        // minimum mirrors whatever maximum applies.
        scale_ = 10;
        extra = 1;
        if (!s.HasMaxValue) {
            s.MaxValue = 1000;
            s.HasMaxValue = 1;
        }
        if (!s.HasMinValue) {
            s.MinValue = -s.MaxValue;
            s.HasMinValue = 1;
        }
    } else if (s.Format == kFormatAmount) {
        // AMOUNT is stored in hundredths. The extra input character makes room for the separator:
        // a BYTE of 255 has three digits but is typed as 2.55.
        scale_ = 100;
        extra = 1;
    }

    bool named = s.EditMode == kEditBitmask || s.EditMode == kEditVariant;
    // Only a BYTE bit mask or named value keeps the element length its description gives.
    auto numberRules = [&](uint16_t width, int inputWidth, int hexWidth, double maximum,
                           bool clampMaximum) {
        if (width != 1 || !named || s.ElementLength == 0) {
            s.ElementLength = width;
        }
        if (s.MinLength == 0) {
            s.MinLength = 1;
        }
        if (s.MaxLength == 0) {
            s.MaxLength = 1;
        }
        // A number becomes a list when the description asks for one or allows two or more
        // elements; bit masks and named values have pages of their own.
        ListMode = !named && (s.EditMode == kEditList || s.MaxLength >= 2) ? 1 : 0;
        InputLength = (s.Format == kFormatHex ? hexWidth : inputWidth) + extra;
        if (!s.HasMinValue) {
            s.MinValue = 0;
            s.HasMinValue = 1;
        }
        if (!s.HasMaxValue || (clampMaximum && s.MaxValue > maximum)) {
            s.MaxValue = maximum;
            s.HasMaxValue = 1;
        }
    };
    switch (s.DataType) {
        case kTypeChar: {
            KeepFormat(s, {kFormatAscii, kFormatNum, kFormatHex}, kFormatAscii);
            if (s.ElementLength == 0) {
                s.ElementLength = 1;
            }
            // A HEX text takes two characters per byte, so an element of 4 bytes needs 8.
            int w = s.Format == kFormatHex ? 2 : 1;
            ListMode =
                !named && (s.EditMode == kEditList || (s.Format == kFormatNum && s.MaxLength >= 2))
                    ? 1
                    : 0;
            // A list edits one element at a time, the other pages the whole value. Without a
            // maximum length InputLength stays 0.
            if (ListMode) {
                InputLength = w * s.ElementLength + extra;
            } else if (s.MaxLength != 0) {
                InputLength = w * s.MaxLength + extra;
            }
            if (s.Format == kFormatNum) {
                if (!s.HasMinValue || s.MinValue < -127) {
                    s.MinValue = -127;
                    s.HasMinValue = 1;
                }
                if (!s.HasMaxValue) {
                    s.MaxValue = 127;
                    s.HasMaxValue = 1;
                }
            }
            // A long ASCII text gets the memo page: a maximum of 64 still fits the single line, 65
            // does not. The flag may also be set for a bit mask or named value, so ActivePage
            // tests those first.
            MemoMode = !ListMode && s.MaxLength > 64 && s.Format == kFormatAscii ? 1 : 0;
            break;
        }
        case kTypeByte:
            KeepFormat(s, {kFormatNum, kFormatHex, kFormatPercent, kFormatAmount}, kFormatNum);
            numberRules(1, 3, 2, 255, false);
            break;
        case kTypeWord:
            KeepFormat(s, {kFormatNum, kFormatHex, kFormatPercent, kFormatAmount}, kFormatNum);
            numberRules(2, 5, 4, 65535, false);
            break;
        case kTypeDword:
            KeepFormat(s, {kFormatNum, kFormatHex, kFormatPercent, kFormatAmount, kFormatIpAddr},
                       kFormatNum);
            numberRules(4, 10, 8, 4294967295.0, true);
            if (s.Format == kFormatIpAddr) {
                // Four parts of three digits and three dots.
                InputLength = 15;
            }
            break;
        default:
            throw EPlainException("Неизвестный тип данных");
    }
    // A default limit never lies beyond what the width holds; a stated one stays as it is.
    if (const std::optional<TWidthRange> range = WidthRange(s)) {
        // The default PERCENT limits of -1000 and 1000 shrink to -128 and 127 for a BYTE. Both
        // sides are in stored units here, so this must come before the scaling.
        if (!statedMin) {
            s.MinValue = std::max(s.MinValue, range->min);
        }
        if (!statedMax) {
            s.MaxValue = std::min(s.MaxValue, range->max);
        }
    }
    // From here on the limits are in the units the user types: 127 tenths become 12.7. CheckText
    // compares typed numbers with them and divides the width's bounds by the same scale.
    s.MinValue /= scale_;
    s.MaxValue /= scale_;

    // No item is shown like an item with an empty value: the cases of the definition are still
    // listed, but none is ticked or matched.
    const std::span<const uint8_t> value =
        item ? std::span<const uint8_t>(item->bytes) : std::span<const uint8_t>();
    if (s.EditMode == kEditBitmask) {
        ShowBitmask(definition, value, show);
    } else if (s.EditMode == kEditVariant) {
        ShowNamedValues(definition, value, show);
    } else {
        ShowElements(value, show);
    }
}

// Turns the stored bytes of one element into the text that is shown and edited; ConvertText goes
// the other way. Text types use all the bytes or stop at the first zero, number types read at most
// their width.
std::string TValueRules::ElementText(const uint8_t* bytes, size_t length) const {
    const ValueSettings& s = Settings;
    if (s.DataType == kTypeChar) {
        if (s.Format == kFormatHex) {
            std::string hex(2 * length, '0');
            BytesToHex(bytes, hex.data(), length);
            return hex;
        }
        if (s.Format == kFormatNum) {
            size_t n = 0;
            while (n < length && bytes[n] != 0) {
                ++n;
            }
            return Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
        }
        return OemText(bytes, length);
    }
    // The last element of a list may be shorter than its type. A WORD with one byte left is read
    // from that byte alone.
    size_t width = std::min<size_t>(TypeWidth(s.DataType), length);
    uint32_t number = 0;
    for (size_t i = 0; i < width; ++i) {
        number |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    char text[64];
    switch (s.Format) {
        case kFormatPercent: {
            int64_t v = number;
            // Extends the sign from the top bit of the bytes present: a BYTE of F6 is 246, less
            // 256 gives -10 and shows as -1.0.
            if (width > 0 && width < 4 && (number & (1u << (8 * width - 1)))) {
                v -= int64_t{1} << (8 * width);
            } else if (width == 4) {
                v = static_cast<int32_t>(number);
            }
            // The sign is printed apart from the digits, since -5 / 10 is 0 and -0.5 would lose
            // its minus. In 64 bits even the lowest 32-bit value can be negated.
            int64_t magnitude = v < 0 ? -v : v;
            std::snprintf(text, sizeof text, "%s%lld.%lld", v < 0 ? "-" : "",
                          static_cast<long long>(magnitude / 10),
                          static_cast<long long>(magnitude % 10));
            return text;
        }
        case kFormatHex:
            std::snprintf(text, sizeof text, "%X", number);
            return text;
        case kFormatAmount:
            // 1205 hundredths show as 12.05; the padding keeps the zero.
            std::snprintf(text, sizeof text, "%u.%02u", number / 100, number % 100);
            return text;
        case kFormatIpAddr: {
            uint8_t part[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < width; ++i) {
                // The parts follow the stored byte order, first byte first, not the little-endian
                // number read above. ConvertText stores an address in the same order.
                part[i] = bytes[i];
            }
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
            return text;
        }
        default:
            std::snprintf(text, sizeof text, "%u", number);
            return text;
    }
}

// Fills DisplayText, and with show also ElementTexts, from a value that is neither a bit mask nor
// a named value. An empty value leaves both empty.
void TValueRules::ShowElements(std::span<const uint8_t> value, bool show) {
    const ValueSettings& s = Settings;
    if (ListMode) {
        // A step of 0 would never reach the end of the value. With a step of 2, five bytes give
        // elements of 2, 2 and 1 bytes.
        size_t step = s.ElementLength ? s.ElementLength : 1;
        bool room = true;
        for (size_t pos = 0; pos < value.size(); pos += step) {
            std::string text = ElementText(value.data() + pos, std::min(step, value.size() - pos));
            if (room) {
                room = JoinDisplayText(DisplayText, text);
            }
            // Once the display text is full, the loop goes on only to collect the element texts
            // for editing.
            if (show) {
                ElementTexts.push_back(std::move(text));
            } else if (!room) {
                break;
            }
        }
        return;
    }
    if (value.empty()) {
        return;
    }
    size_t length = value.size();
    if (s.DataType == kTypeChar && s.Format == kFormatAscii && s.MaxLength != 0) {
        length = std::min<size_t>(length, s.MaxLength);
    }
    std::string text = ElementText(value.data(), length);
    // Only the display text is shortened; the element text keeps its full length and its line
    // breaks for the editor.
    std::string display = CutChars(text, kDisplayChars);
    // Cutting at CR first and at LF next leaves the text up to whichever comes first. A CR LF pair
    // adds the dots once, because the LF is already cut off.
    for (char breakChar : {'\r', '\n'}) {
        size_t at = display.find(breakChar);
        if (at != std::string::npos) {
            display = display.substr(0, at) + "...";
        }
    }
    DisplayText = display;
    if (show) {
        ElementTexts.push_back(std::move(text));
    }
}

// The FF8006 cases of a definition in order: DF800B as text, DF800C as value when present.
const std::vector<TValueLine>& TValueRules::CaseLines(TTreeNode* definition) {
    // Must come before the lookup, or a node at a reused address could get the cases of an earlier
    // one. The returned reference lasts until the cache is cleared again.
    ForgetChangedDescription();
    if (const auto found = caseLines_.find(definition); found != caseLines_.end()) {
        return found->second;
    }
    // Made aside, so that a failure part-way remembers nothing.
    std::vector<TValueLine> lines;
    for (size_t i = 0; i < definition->ChildCount(); ++i) {
        TTreeNode* variantCase = definition->Child(i);
        if (NodeTag(variantCase) != kTagVariantCase) {
            continue;
        }
        TValueLine line;
        line.text = FieldText(description_, variantCase, kTagVariantText);
        // A case without value bytes keeps an unset value: it is still listed, but it can be
        // neither ticked nor matched.
        if (auto v = NodeBytes(description_.FindChild(variantCase, kTagVariantValue))) {
            line.value = v->ToVector();
        }
        lines.push_back(std::move(line));
    }
    return caseLines_.emplace(definition, std::move(lines)).first->second;
}

// Each case names one bit by its number. All cases are listed when show is set, while only the
// ticked ones go into the display text.
void TValueRules::ShowBitmask(TTreeNode* definition, std::span<const uint8_t> value, bool show) {
    static const std::string kReserve = "--- РЕЗЕРВ -";
    bool room = true;
    for (const TValueLine& line : CaseLines(definition)) {
        const std::string& text = line.text.empty() ? kReserve : line.text;
        bool ticked = false;
        if (line.value) {
            // Bits count from the top of the first byte: number 10 is byte 1, mask 0x20. A number
            // past the end of the value counts as not ticked.
            uint32_t k = ReadLittleEndian(*line.value, 2);
            ticked = k / 8 < value.size() && (value[k / 8] & (0x80 >> (k % 8))) != 0;
            if (ticked && room) {
                room = JoinDisplayText(DisplayText, text);
            }
        }
        if (show) {
            Lines.push_back(TValueLine{text, line.value, ticked});
        }
    }
}

// Finds the line that stands for the stored value, first among the definition's cases and then
// among those of the hook. Each match overwrites the one before, so the last one wins and a hook's
// line takes precedence over the description's.
void TValueRules::ShowNamedValues(TTreeNode* definition, std::span<const uint8_t> value,
                                  bool show) {
    auto consider = [&](const TValueLine& line) {
        if (line.value && StartsWith(*line.value, value)) {
            DisplayText = CutChars(line.text, kDisplayChars);
            if (show) {
                // The line is appended just below, so the present size is the index it will get.
                MatchedLine = static_cast<int>(Lines.size());
            }
        }
        if (show) {
            Lines.push_back(line);
        }
    };
    for (const TValueLine& line : CaseLines(definition)) {
        consider(line);
    }
    if (OnGetNamedValues) {
        std::vector<TValueLine> list;
        OnGetNamedValues(*this, Item, list, ParentItem);
        for (TValueLine& line : list) {
            // Unlike a case from the description, a hook's line without a value is left out
            // altogether.
            if (line.value) {
                consider(std::move(line));
            }
        }
    }
}

// Checks an edited text against the settings of the last SetItem and returns the message to show,
// or nothing when it is accepted. The text itself may be altered: numbers lose surrounding blanks,
// and PERCENT and AMOUNT get the locale's separator.
std::optional<std::string> TValueRules::CheckText(std::string& text) const {
    const ValueSettings& s = Settings;
    if (s.DataType == kTypeChar) {
        // On the list page the text is one element and must fill it; elsewhere it is the whole
        // value. A minimum of 3 bytes means 6 characters in HEX.
        int least = ListMode ? s.ElementLength : s.MinLength;
        if (s.Format == kFormatHex) {
            least *= 2;
        }
        if (CharCount(text) < static_cast<size_t>(least)) {
            return Format("Длина значения не менее %d символов", least);
        }
    } else if (s.DataType == kTypeByte || s.DataType == kTypeWord || s.DataType == kTypeDword) {
        size_t begin = 0;
        size_t end = text.size();
        while (begin < end && IsTrimmed(static_cast<unsigned char>(text[begin]))) {
            ++begin;
        }
        while (end > begin && IsTrimmed(static_cast<unsigned char>(text[end - 1]))) {
            --end;
        }
        text = text.substr(begin, end - begin);
        if (text.empty()) {
            return std::string("Укажите значение параметра");
        }
    } else {
        return std::string("Неизвестный тип данных");
    }

    double x = 0;
    switch (s.Format) {
        case kFormatNum: {
            const char* p = text.c_str();
            while (*p == ' ' || *p == '\t') {
                ++p;
            }
            // strtoll reports overflow only through errno, so an old error has to be cleared
            // first. The end pointer must reach the end of the text: 12a stops at the letter and
            // is refused.
            errno = 0;
            char* end = nullptr;
            long long number = std::strtoll(p, &end, 10);
            bool digits = end != p && (p[0] != '+' && p[0] != '-' ? true : end != p + 1);
            if (!digits || *end != '\0' || errno == ERANGE || number < 0) {
                return std::string("Неверное значение числового параметра");
            }
            x = static_cast<double>(number);
            break;
        }
        case kFormatPercent:
        case kFormatAmount: {
            char separator = DecimalSeparator();
            for (char& ch : text) {
                if (ch == ',' || ch == '.') {
                    ch = separator;
                }
            }
            // Read in the C locale: the locale's separator stands for the point.
            std::string c = text;
            for (char& ch : c) {
                if (ch == separator) {
                    ch = '.';
                }
            }
            errno = 0;
            char* end = nullptr;
            x = std::strtod(c.c_str(), &end);
            // strtod also takes hexadecimal floats, infinities and NaN, none of which is a valid
            // parameter. The letter test catches 0x10, isfinite the other two.
            bool hexFloat = c.find_first_of("xXpP") != std::string::npos;
            if (end == c.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(x) ||
                hexFloat) {
                return std::string("Неверное значение числового параметра");
            }
            break;
        }
        case kFormatIpAddr:
            // An address has no numeric limits, so it returns before the range check whether it is
            // accepted or refused.
            if (inet_addr(text.c_str()) == INADDR_NONE) {
                return std::string("Некорректное значение адреса");
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
    // The value is stored in the element's width: what the width cannot hold is refused as if
    // the width's bounds were limits, whatever the description states.
    std::optional<double> low = s.HasMinValue ? std::optional(s.MinValue) : std::nullopt;
    std::optional<double> high = s.HasMaxValue ? std::optional(s.MaxValue) : std::nullopt;
    // The tighter bound wins on each side: a BYTE with a stated maximum of 300 is held to 255,
    // with a stated 100 to 100. CHAR has no width range, so its NUM values meet only the limits in
    // the settings.
    if (const std::optional<TWidthRange> range = WidthRange(s)) {
        low = std::max(low.value_or(range->min / scale_), range->min / scale_);
        high = std::min(high.value_or(range->max / scale_), range->max / scale_);
    }
    if (low && x < *low) {
        return "Минимальное значение параметра: " + FormatG(*low);
    }
    if (high && x > *high) {
        return "Максимальное значение параметра: " + FormatG(*high);
    }
    return std::nullopt;
}

// Reports a failed check to the user and returns false. The beep comes first because the message
// box is modal. Services must be installed by then, or UiServices throws; an accepted text needs
// none.
bool TValueRules::ValidateControl(std::string& text) const {
    std::optional<std::string> message = CheckText(text);
    if (!message) {
        return true;
    }
    IUiServices& ui = UiServices();
    ui.Beep(TBeepKind::Error);
    ui.MessageBox(*message, TMessageKind::Error, kButtonOk);
    return false;
}

TValuePage TValueRules::ActivePage() const {
    if (Settings.EditMode == kEditVariant) {
        return TValuePage::NamedValues;
    }
    if (Settings.EditMode == kEditBitmask) {
        return TValuePage::BitList;
    }
    if (ListMode) {
        return TValuePage::List;
    }
    return MemoMode ? TValuePage::Memo : TValuePage::SingleLine;
}

// Writes one element into out, never more than room bytes, and leaves the rest untouched;
// BuildValue therefore passes a buffer filled with zeros. It reports no errors, so the text should
// have passed CheckText.
void TValueRules::ConvertText(const std::string& text, uint8_t* out, size_t room) const {
    const ValueSettings& s = Settings;
    if (s.DataType == kTypeChar) {
        if (s.Format == kFormatHex) {
            // Two digits fill one byte, so the digit count is capped at twice the room.
            HexToBytes(text.c_str(), out, std::min(text.size(), 2 * room));
            return;
        }
        // ASCII text goes to the terminal's code page; NUM values are digits as characters.
        std::string bytes = s.Format == kFormatNum ? text : Utf8ToCp866(text);
        std::copy_n(bytes.begin(), std::min(bytes.size(), room), out);
        return;
    }
    uint32_t number = 0;
    switch (s.Format) {
        case kFormatPercent:
            // The cast keeps the two's complement bits: -10 tenths end in the byte F6, which
            // ElementText reads back as -1.0.
            number = static_cast<uint32_t>(ParseFixedSigned(text.c_str(), 1));
            break;
        case kFormatHex:
            number = StrToU32(text.c_str(), nullptr, 16);
            break;
        case kFormatAmount:
            number = ParseFixedUnsigned(text.c_str(), 2);
            break;
        case kFormatIpAddr: {
            in_addr_t address = inet_addr(text.c_str());
            uint8_t bytes[4];
            // inet_addr gives the address in network byte order, so a plain copy puts its first
            // part into the first byte on any machine. The little-endian loop below would depend
            // on the host's order.
            std::memcpy(bytes, &address, 4);
            std::copy_n(bytes, std::min<size_t>(4, room), out);
            return;
        }
        default:
            number = StrToU32(text.c_str(), nullptr, 10);
            break;
    }
    size_t width = std::min<size_t>(TypeWidth(s.DataType), room);
    for (size_t i = 0; i < width; ++i) {
        out[i] = static_cast<uint8_t>(number >> (8 * i));
    }
}

// Builds the stored bytes from what a page holds, without touching the item. The length is settled
// first, then the bytes are filled in over zeros, so whatever the input does not cover stays zero.
std::vector<uint8_t> TValueRules::BuildValue(TValuePage page, const TPageInput& input) const {
    const ValueSettings& s = Settings;
    if (s.DataType < kTypeChar || s.DataType > kTypeDword) {
        throw EPlainException("Неизвестный тип данных");
    }
    size_t length = 0;
    switch (page) {
        case TValuePage::NamedValues:
        case TValuePage::BitList:
            length = s.ElementLength;
            break;
        case TValuePage::List:
            // Each line takes a full element: three lines of 2 bytes give 6, however short their
            // texts are.
            length = input.lines.size() * s.ElementLength;
            break;
        case TValuePage::Memo:
        case TValuePage::SingleLine:
            if (page == TValuePage::SingleLine && s.DataType != kTypeChar) {
                length = s.ElementLength;
            } else if (s.Format == kFormatHex) {
                // An odd last digit has no byte of its own: three digits give one byte.
                length = CharCount(input.text) / 2;
            } else if (s.Format == kFormatNum) {
                length = input.text.size();
            } else {
                // Measured after conversion, since a Cyrillic letter takes two bytes in UTF-8 but
                // one in the stored code page.
                length = Utf8ToCp866(input.text).size();
            }
            break;
    }
    std::vector<uint8_t> bytes(length, 0);
    if (length == 0) {
        return bytes;
    }
    if (page == TValuePage::NamedValues) {
        // Lines must still be those of a SetItem with show set, as the page's row is an index into
        // them. A row without a value cannot be stored.
        if (input.selectedLine < 0 || static_cast<size_t>(input.selectedLine) >= Lines.size() ||
            !Lines[static_cast<size_t>(input.selectedLine)].value) {
            throw EPlainException("Ошибка получения значения для элемента");
        }
        const std::vector<uint8_t>& value = *Lines[static_cast<size_t>(input.selectedLine)].value;
        // A value shorter than the element is padded with zeros, a longer one is cut.
        std::copy_n(value.begin(), std::min(length, value.size()), bytes.begin());
        return bytes;
    }
    if (page == TValuePage::BitList) {
        // Lines beyond the end of the tick list count as not ticked.
        for (size_t i = 0; i < Lines.size() && i < input.ticked.size(); ++i) {
            if (!input.ticked[i]) {
                continue;
            }
            if (!Lines[i].value) {
                throw EPlainException("Ошибка получения значения для элемента");
            }
            uint32_t k = ReadLittleEndian(*Lines[i].value, 2);
            if (k / 8 < length) {
                // The same numbering as in ShowBitmask: bit 0 sets 0x80 in the first byte. Bits
                // beyond the element length are dropped.
                bytes[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
            }
        }
        return bytes;
    }
    if (page == TValuePage::List) {
        size_t pos = 0;
        for (const std::string& line : input.lines) {
            if (pos >= length) {
                break;
            }
            // Every element starts at its own multiple of the element length: AB in an ASCII
            // element of 4 becomes 41 42 00 00.
            ConvertText(line, bytes.data() + pos, std::min<size_t>(s.ElementLength, length - pos));
            pos += s.ElementLength;
        }
        return bytes;
    }
    ConvertText(input.text, bytes.data(), length);
    return bytes;
}

// Replaces the bytes of the item given to the last SetItem; the texts shown for it stay as they
// were until SetItem runs again.
void TValueRules::StoreValue(TValuePage page, const TPageInput& input) {
    if (!Item) {
        return;
    }
    // BuildValue throws before the assignment, so a failed build leaves the old bytes in place.
    Item->bytes = BuildValue(page, input);
}
