#include <gtest/gtest.h>

#include "core/decimal_separator.h"
#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/tests/support/model_fixture.h"

namespace {

// The definition, the group and the record share this tag; SetItem throws when the description has
// no definition for the record's tag.
constexpr uint32_t kTag = 0xDF8101;

// A zero format or edit mode, or an empty optional, leaves that property out of the request made
// to Describe. A case holds a name and its value; nullopt makes a named line without a value.
struct TTypeSpec {
    uint32_t type;
    uint8_t format = 0;
    uint8_t editMode = 0;
    std::optional<uint16_t> minLength;
    std::optional<uint16_t> maxLength;
    std::optional<uint32_t> minValue;
    std::optional<uint32_t> maxValue;
    std::vector<std::pair<std::string, std::optional<TBytes>>> cases;
};

// Covers the fields a table row gives inline; lengths, limits and cases are set on the result
// afterwards.
TTypeSpec Type(uint32_t type, uint8_t format, uint8_t editMode = 0) {
    TTypeSpec t;
    t.type = type;
    t.format = format;
    t.editMode = editMode;
    return t;
}

class ValueRules : public TModelFixture {
  protected:
    void Describe(const TTypeSpec& t) {
        TDefinitionRow d = Def(kTag, "Параметр", t.type);
        if (t.format) {
            d.format = t.format;
        }
        if (t.editMode) {
            d.editMode = t.editMode;
        }
        d.minLength = t.minLength;
        d.maxLength = t.maxLength;
        d.minValue = t.minValue;
        d.maxValue = t.maxValue;
        d.cases = t.cases;
        TElementRow group;
        group.id = 0xFF8101;
        group.children.push_back(TElementRow{kTag, 0, {}});
        LoadParameterDescription(DescriptionFile({Def(0xFF8101, "Группа"), d}, {}, {group}));
    }
    std::string Display(const TBytes& bytes, bool show = false) {
        item.tag = kTag;
        item.bytes = bytes;
        form.EditForm.SetItem(&item, nullptr, show);
        return form.EditForm.DisplayText;
    }
    // nullopt when accepted, else the message.
    std::optional<std::string> Check(std::string text) { return form.EditForm.CheckText(text); }
    TBytes Store(const std::string& text) {
        TPageInput input;
        input.text = text;
        form.EditForm.StoreValue(form.EditForm.ActivePage(), input);
        return item.bytes.ToVector();
    }

    // The editor is given this record's address and later stores into it, so it is a member that
    // outlives the single helper call.
    TValueRecord item;
};

struct TDisplayRow {
    const char* name;
    TTypeSpec type;
    TBytes bytes;
    const char* display;
};

// Percent counts signed tenths and amount counts hundredths: F1FF is 0xFFF1, or -15, shown as
// -1.5, and E2040000 is 0x04E2, or 1250, shown as 12.50.
TEST_F(ValueRules, DisplayTable) {
    // Changes a copy and returns it, so a length can be added to a type inside the table.
    auto maxLength = [](TTypeSpec t, uint16_t n) {
        t.maxLength = n;
        return t;
    };
    // Some rows pin values whose size does not fit the type: the single byte 05 reads as the word
    // 5, and 01000200 holds two words, of which only the first is shown. For text, a zero byte
    // ends the value, so 41004243 gives A, and a line break cuts it with three dots.
    TDisplayRow rows[] = {
        {"byte percent -1.0", Type(kTypeByte, kFormatPercent), HexBytes("F6"), "-1.0"},
        {"byte percent -0.5", Type(kTypeByte, kFormatPercent), HexBytes("FB"), "-0.5"},
        {"byte percent 12.5", Type(kTypeByte, kFormatPercent), HexBytes("7D"), "12.5"},
        {"word percent -1.5", Type(kTypeWord, kFormatPercent), HexBytes("F1FF"), "-1.5"},
        {"dword amount", Type(kTypeDword, kFormatAmount), HexBytes("E2040000"), "12.50"},
        {"byte amount", Type(kTypeByte, kFormatAmount), HexBytes("05"), "0.05"},
        {"ip address", Type(kTypeDword, kFormatIpAddr), HexBytes("C0A8010A"), "192.168.1.10"},
        {"word hex", Type(kTypeWord, kFormatHex), HexBytes("1F00"), "1F"},
        {"dword num", Type(kTypeDword, kFormatNum), HexBytes("FFFFFFFF"), "4294967295"},
        {"byte without format is num", Type(kTypeByte, 0), HexBytes("2A"), "42"},
        {"short word read over its bytes", Type(kTypeWord, kFormatNum), HexBytes("05"), "5"},
        {"longer number shows its first element", Type(kTypeWord, kFormatNum), HexBytes("01000200"),
         "1"},
        {"char hex", Type(kTypeChar, kFormatHex), HexBytes("0AFF"), "0AFF"},
        {"char num digits", Type(kTypeChar, kFormatNum), HexBytes("3132"), "12"},
        {"ascii from 866", Type(kTypeChar, kFormatAscii), Oem("Касса"), "Касса"},
        {"ascii line break", Type(kTypeChar, kFormatAscii), Oem("abc\r\ndef"), "abc..."},
        {"ascii ends at zero", Type(kTypeChar, kFormatAscii), HexBytes("41004243"), "A"},
        {"ascii cut at max length", maxLength(Type(kTypeChar, kFormatAscii), 10),
         Oem("01234567890123456789"), "0123456789"},
        {"ascii without max shown whole", Type(kTypeChar, kFormatAscii),
         Oem("01234567890123456789"), "01234567890123456789"},
        {"empty", Type(kTypeWord, kFormatNum), {}, ""},
    };
    for (const TDisplayRow& row : rows) {
        // Names the row in a failure message, as all rows fail at the same source line.
        SCOPED_TRACE(row.name);
        Describe(row.type);
        EXPECT_EQ(row.display, Display(row.bytes));
        EXPECT_EQ("Параметр", form.EditForm.NameText);
    }
}

TEST_F(ValueRules, ListJoinsAndStopsAt64) {
    TTypeSpec t = Type(kTypeWord, kFormatNum, kEditList);
    Describe(t);
    TBytes bytes;
    // Forty words, 100 to 139, each low byte first. Joined in full they would take 198 characters:
    // 40 times three digits plus 39 separators of two.
    for (int i = 0; i < 40; ++i) {
        bytes.push_back(static_cast<uint8_t>(100 + i));
        bytes.push_back(0);
    }
    std::string display = Display(bytes, true);
    EXPECT_EQ(0u, display.find("100, 101, 102"));
    EXPECT_EQ("...", display.substr(display.size() - 3));
    // At most 64 characters and the three dots. Only the joined text is cut; the element list
    // still holds all forty.
    EXPECT_LE(display.size(), 67u);
    EXPECT_EQ(40u, form.EditForm.ElementTexts.size());
    EXPECT_EQ(1, form.EditForm.ListMode);
}

TEST_F(ValueRules, BitmaskDisplay) {
    TTypeSpec t = Type(kTypeByte, 0, kEditBitmask);
    t.minLength = 2;
    // Each case value is a bit number, counted from the high bit of the first byte. Bit 0 is 80 in
    // the first byte and bit 15 is 01 in the second, so 8001 shows A and B.
    t.cases = {{"A", U16(0)}, {"", U16(1)}, {"B", U16(15)}};
    Describe(t);
    EXPECT_EQ("A, B", Display(HexBytes("8001")));
    // C001 also sets bit 1, whose empty name is shown as the reserve text.
    EXPECT_EQ("A, --- РЕЗЕРВ -, B", Display(HexBytes("C001"), true));
    ASSERT_EQ(3u, form.EditForm.Lines.size());
    EXPECT_TRUE(form.EditForm.Lines[1].ticked);
    EXPECT_EQ(2, form.EditForm.Settings.ElementLength);
    // A short bit number reads over its bytes; a bit beyond the value is not set.
    EXPECT_EQ("A", Display(HexBytes("80"), true));
    TPageInput input;
    input.ticked = {false, true, true};
    form.EditForm.StoreValue(TValuePage::BitList, input);
    EXPECT_EQ("4001", ToHex(item.bytes));
    // Only a BYTE mask keeps its described element length; a WORD mask is two bytes.
    t.type = kTypeWord;
    t.minLength = 4;
    Describe(t);
    Display({});
    EXPECT_EQ(2, form.EditForm.Settings.ElementLength);
}

TEST_F(ValueRules, NamedValues) {
    TTypeSpec t = Type(kTypeByte, kFormatHex, kEditVariant);
    t.minLength = 2;
    // The middle case has no value but still takes a line, so the case after it is at index 2.
    t.cases = {
        {"Один", HexBytes("0100")}, {"Без значения", std::nullopt}, {"Два", HexBytes("0200")}};
    Describe(t);
    EXPECT_EQ("Один", Display(HexBytes("0100")));
    EXPECT_EQ("Один", Display(HexBytes("01")));  // a prefix of the case matches
    EXPECT_EQ("", Display(HexBytes("0300")));
    EXPECT_EQ("", Display({}));
    // A hook line that matches wins over a case before it.
    form.EditForm.OnGetNamedValues = [](TValueRules&, TValueRecord*, std::vector<TValueLine>& list,
                                        TValueRecord*) {
        list.push_back({"Из списка", HexBytes("0100"), false});
        list.push_back({"Без записи", std::nullopt, false});
    };
    EXPECT_EQ("Из списка", Display(HexBytes("0100"), true));
    // Three described cases and two hook lines give four: the hook line without a value is
    // dropped, unlike the described case without one. The matching hook line is therefore last, at
    // index 3.
    EXPECT_EQ(4u, form.EditForm.Lines.size());
    EXPECT_EQ(3, form.EditForm.MatchedLine);
    TPageInput input;
    input.selectedLine = 2;
    form.EditForm.StoreValue(TValuePage::NamedValues, input);
    EXPECT_EQ("0200", ToHex(item.bytes));
    // A line without a value, or no line at all, refuses and keeps the bytes.
    for (int line : {1, -1}) {
        input.selectedLine = line;
        try {
            form.EditForm.StoreValue(TValuePage::NamedValues, input);
            // Reached only when nothing was thrown. The failure is recorded and the loop goes on
            // to the other line.
            ADD_FAILURE() << "accepted line " << line;
        } catch (const EPlainException& error) {
            EXPECT_STREQ("Ошибка получения значения для элемента", error.what());
        }
        EXPECT_EQ("0200", ToHex(item.bytes));
    }
}

// Loads its descriptions directly, since Describe always supplies a definition for the tag with a
// type. Each row breaks one step of the lookup and expects that step's own message.
TEST_F(ValueRules, SetItemFailures) {
    struct Row {
        const char* name;
        TBytes description;
        uint32_t tag;
        const char* message;
    } rows[] = {
        {"no tag definition", DescriptionFile({Def(0xDF8102, "x", kTypeByte)}, {}, {}), kTag,
         "Не найдено описание тэга"},
        {"no type", DescriptionFile({Def(kTag, "x")}, {}, {}), kTag,
         "Не найдено описание типа данных тэга"},
        {"type 0", DescriptionFile({Def(kTag, "x", 0)}, {}, {}), kTag, "Неизвестный тип данных"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadParameterDescription(row.description);
        item.tag = row.tag;
        try {
            form.EditForm.SetItem(&item, nullptr, false);
            ADD_FAILURE() << "no exception";
        } catch (const EPlainException& error) {
            EXPECT_STREQ(row.message, error.what());
        }
    }
}

struct TCheckRow {
    const char* name;
    TTypeSpec type;
    const char* text;
    // In force for both the check and the store of the row.
    char separator;
    const char* message;  // null: accepted
    const char* stored;   // hex of the stored bytes when accepted, null: not checked
    const char* shown;    // the text as the control shows it afterwards, null: unchanged
};

TEST_F(ValueRules, CheckAndStoreTable) {
    auto lengths = [](TTypeSpec t, std::optional<uint16_t> min, std::optional<uint16_t> max) {
        t.minLength = min;
        t.maxLength = max;
        return t;
    };
    auto limit = [](TTypeSpec t, uint32_t max) {
        t.maxValue = max;
        return t;
    };
    TCheckRow rows[] = {
        {"percent typed", Type(kTypeByte, kFormatPercent), "-0.5", '.', nullptr, "FB", nullptr},
        {"percent comma with point locale", Type(kTypeWord, kFormatPercent), "12,5", '.', nullptr,
         "7D00", "12.5"},
        {"percent point with comma locale", Type(kTypeWord, kFormatPercent), "12.5", ',', nullptr,
         "7D00", "12,5"},
        {"percent above 100", Type(kTypeWord, kFormatPercent), "100,5", ',',
         "Максимальное значение параметра: 100", nullptr, nullptr},
        {"percent below -100", Type(kTypeWord, kFormatPercent), "-100.5", '.',
         "Минимальное значение параметра: -100", nullptr, nullptr},
        {"amount", Type(kTypeDword, kFormatAmount), "12.50", '.', nullptr, "E2040000", nullptr},
        {"byte amount max", Type(kTypeByte, kFormatAmount), "2.56", '.',
         "Максимальное значение параметра: 2.55", nullptr, nullptr},
        {"nan refused", Type(kTypeWord, kFormatAmount), "nan", '.',
         "Неверное значение числового параметра", nullptr, nullptr},
        {"inf refused", Type(kTypeWord, kFormatAmount), "inf", '.',
         "Неверное значение числового параметра", nullptr, nullptr},
        {"trailing text refused", Type(kTypeWord, kFormatAmount), "1.5x", '.',
         "Неверное значение числового параметра", nullptr, nullptr},
        {"num", Type(kTypeWord, kFormatNum), " 300 ", '.', nullptr, "2C01", "300"},
        {"num letter", Type(kTypeWord, kFormatNum), "3a", '.',
         "Неверное значение числового параметра", nullptr, nullptr},
        {"num negative", Type(kTypeWord, kFormatNum), "-1", '.',
         "Неверное значение числового параметра", nullptr, nullptr},
        {"num empty", Type(kTypeWord, kFormatNum), "  ", '.', "Укажите значение параметра", nullptr,
         ""},
        {"word max", Type(kTypeWord, kFormatNum), "65536", '.',
         "Максимальное значение параметра: 65535", nullptr, nullptr},
        {"dword max", Type(kTypeDword, kFormatNum), "4294967296", '.',
         "Максимальное значение параметра: 4294967295", nullptr, nullptr},
        {"described limit above the width refuses what the width cannot hold",
         limit(Type(kTypeByte, kFormatNum), 300), "299", '.',
         "Максимальное значение параметра: 255", nullptr, nullptr},
        {"byte percent without limits refuses 50", Type(kTypeByte, kFormatPercent), "50", ',',
         "Максимальное значение параметра: 12.7", nullptr, nullptr},
        {"byte percent without limits refuses 100,5", Type(kTypeByte, kFormatPercent), "100,5",
         ',', "Максимальное значение параметра: 12.7", nullptr, nullptr},
        {"amount limit", limit(Type(kTypeDword, kFormatAmount), 4294967295u), "42949672.96", '.',
         "Максимальное значение параметра: 42949672.95", nullptr, nullptr},
        {"char num without max", Type(kTypeChar, kFormatNum), "200", '.',
         "Максимальное значение параметра: 127", nullptr, nullptr},
        {"char num negative", Type(kTypeChar, kFormatNum), "-5", '.',
         "Неверное значение числового параметра", nullptr, nullptr},
        {"char num digits stored as characters", Type(kTypeChar, kFormatNum), "42", '.', nullptr,
         "3432", nullptr},
        {"hex number 0X1F", Type(kTypeWord, kFormatHex), "0X1F", '.', nullptr, "1F00", nullptr},
        {"hex number XYZ", Type(kTypeWord, kFormatHex), "XYZ", '.', nullptr, "0000", nullptr},
        {"ip", Type(kTypeDword, kFormatIpAddr), "192.168.1.10", '.', nullptr, "C0A8010A", nullptr},
        {"ip broadcast refused", Type(kTypeDword, kFormatIpAddr), "255.255.255.255", '.',
         "Некорректное значение адреса", nullptr, nullptr},
        {"char short", lengths(Type(kTypeChar, kFormatAscii), 3, 10), "ab", '.',
         "Длина значения не менее 3 символов", nullptr, nullptr},
        {"char hex short", lengths(Type(kTypeChar, kFormatHex), 2, 4), "0A", '.',
         "Длина значения не менее 4 символов", nullptr, nullptr},
        {"char hex", lengths(Type(kTypeChar, kFormatHex), 1, 4), "0AFF", '.', nullptr, "0AFF",
         nullptr},
        {"char ascii to 866", Type(kTypeChar, kFormatAscii), "Касса", '.', nullptr, "8AA0E1E1A0",
         nullptr},
        {"ascii store keeps max length", lengths(Type(kTypeChar, kFormatAscii), {}, 10),
         "0123456789", '.', nullptr, "30313233343536373839", nullptr},
    };
    for (const TCheckRow& row : rows) {
        SCOPED_TRACE(row.name);
        SetDecimalSeparator(row.separator);
        Describe(row.type);
        Display(HexBytes("01"));
        std::string text = row.text;
        std::optional<std::string> message = form.EditForm.CheckText(text);
        if (row.message) {
            EXPECT_EQ(row.message, message.value_or("accepted"));
        } else {
            EXPECT_EQ("accepted", message.value_or("accepted"));
        }
        if (row.shown) {
            EXPECT_EQ(row.shown, text);
        }
        if (row.stored) {
            EXPECT_EQ(row.stored, ToHex(Store(text)));
        }
    }
    SetDecimalSeparator('\0');
}

TEST_F(ValueRules, LimitsTable) {
    auto limit = [](TTypeSpec t, uint32_t max) {
        t.maxValue = max;
        return t;
    };
    struct Row {
        TTypeSpec type;
        double min;
        double max;
    } rows[] = {
        {Type(kTypeByte, kFormatNum), 0, 255},
        {Type(kTypeByte, kFormatAmount), 0, 2.55},
        {Type(kTypeWord, kFormatPercent), -100, 100},
        {Type(kTypeDword, kFormatNum), 0, 4294967295.0},
        {Type(kTypeChar, kFormatNum), -127, 127},
        // The default limits of a width too narrow for them are the width's own.
        {Type(kTypeByte, kFormatPercent), -12.8, 12.7},
        {limit(Type(kTypeByte, kFormatPercent), 50), -5, 5},
        // Stated limits stay; only the default lower limit keeps inside the width.
        {limit(Type(kTypeByte, kFormatPercent), 200), -12.8, 20},
        {limit(Type(kTypeByte, kFormatNum), 300), 0, 300},
        {limit(Type(kTypeDword, kFormatPercent), 4294967295u), -214748364.8, 429496729.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.min) + " " + testing::PrintToString(row.max));
        Describe(row.type);
        Display({});
        EXPECT_DOUBLE_EQ(row.min, form.EditForm.Settings.MinValue);
        EXPECT_DOUBLE_EQ(row.max, form.EditForm.Settings.MaxValue);
    }
}

struct TWidthRow {
    const char* name;
    TTypeSpec type;
    // At each bound: accepted, with the bytes stored; just past it: refused, with the message.
    const char* atMin;
    const char* storedAtMin;
    const char* pastMin;
    const char* minMessage;
    const char* atMax;
    const char* storedAtMax;
    const char* pastMax;
    const char* maxMessage;
};

// A stated upper limit beyond every width (a lower one cannot be stated below 0).
TTypeSpec Wide(TTypeSpec t) {
    t.maxValue = 4294967295u;
    return t;
}

constexpr const char* kNegative = "Неверное значение числового параметра";

// Each type and format without limits, then with limits beyond its width; only the default
// limits of WORD and DWORD PERCENT (-100 to 100) lie inside the width.
const TWidthRow kWidthRows[] = {
        {.name = "byte num", .type = Type(kTypeByte, kFormatNum),
         .atMin = "0", .storedAtMin = "00", .pastMin = "-1",
         .minMessage = kNegative,
         .atMax = "255", .storedAtMax = "FF", .pastMax = "256",
         .maxMessage = "Максимальное значение параметра: 255"},
        {.name = "byte num wide", .type = Wide(Type(kTypeByte, kFormatNum)),
         .atMin = "0", .storedAtMin = "00", .pastMin = "-1",
         .minMessage = kNegative,
         .atMax = "255", .storedAtMax = "FF", .pastMax = "256",
         .maxMessage = "Максимальное значение параметра: 255"},
        {.name = "byte percent", .type = Type(kTypeByte, kFormatPercent),
         .atMin = "-12.8", .storedAtMin = "80", .pastMin = "-12.9",
         .minMessage = "Минимальное значение параметра: -12.8",
         .atMax = "12.7", .storedAtMax = "7F", .pastMax = "12.8",
         .maxMessage = "Максимальное значение параметра: 12.7"},
        {.name = "byte percent wide", .type = Wide(Type(kTypeByte, kFormatPercent)),
         .atMin = "-12.8", .storedAtMin = "80", .pastMin = "-12.9",
         .minMessage = "Минимальное значение параметра: -12.8",
         .atMax = "12.7", .storedAtMax = "7F", .pastMax = "12.8",
         .maxMessage = "Максимальное значение параметра: 12.7"},
        {.name = "byte amount", .type = Type(kTypeByte, kFormatAmount),
         .atMin = "0", .storedAtMin = "00", .pastMin = "-0.01",
         .minMessage = "Минимальное значение параметра: 0",
         .atMax = "2.55", .storedAtMax = "FF", .pastMax = "2.56",
         .maxMessage = "Максимальное значение параметра: 2.55"},
        {.name = "byte amount wide", .type = Wide(Type(kTypeByte, kFormatAmount)),
         .atMin = "0", .storedAtMin = "00", .pastMin = "-0.01",
         .minMessage = "Минимальное значение параметра: 0",
         .atMax = "2.55", .storedAtMax = "FF", .pastMax = "2.56",
         .maxMessage = "Максимальное значение параметра: 2.55"},
        {.name = "word num", .type = Type(kTypeWord, kFormatNum),
         .atMin = "0", .storedAtMin = "0000", .pastMin = "-1",
         .minMessage = kNegative,
         .atMax = "65535", .storedAtMax = "FFFF", .pastMax = "65536",
         .maxMessage = "Максимальное значение параметра: 65535"},
        {.name = "word num wide", .type = Wide(Type(kTypeWord, kFormatNum)),
         .atMin = "0", .storedAtMin = "0000", .pastMin = "-1",
         .minMessage = kNegative,
         .atMax = "65535", .storedAtMax = "FFFF", .pastMax = "65536",
         .maxMessage = "Максимальное значение параметра: 65535"},
        {.name = "word percent", .type = Type(kTypeWord, kFormatPercent),
         .atMin = "-100", .storedAtMin = "18FC", .pastMin = "-100.1",
         .minMessage = "Минимальное значение параметра: -100",
         .atMax = "100", .storedAtMax = "E803", .pastMax = "100.1",
         .maxMessage = "Максимальное значение параметра: 100"},
        {.name = "word percent wide", .type = Wide(Type(kTypeWord, kFormatPercent)),
         .atMin = "-3276.8", .storedAtMin = "0080", .pastMin = "-3276.9",
         .minMessage = "Минимальное значение параметра: -3276.8",
         .atMax = "3276.7", .storedAtMax = "FF7F", .pastMax = "3276.8",
         .maxMessage = "Максимальное значение параметра: 3276.7"},
        {.name = "word amount", .type = Type(kTypeWord, kFormatAmount),
         .atMin = "0", .storedAtMin = "0000", .pastMin = "-0.01",
         .minMessage = "Минимальное значение параметра: 0",
         .atMax = "655.35", .storedAtMax = "FFFF", .pastMax = "655.36",
         .maxMessage = "Максимальное значение параметра: 655.35"},
        {.name = "word amount wide", .type = Wide(Type(kTypeWord, kFormatAmount)),
         .atMin = "0", .storedAtMin = "0000", .pastMin = "-0.01",
         .minMessage = "Минимальное значение параметра: 0",
         .atMax = "655.35", .storedAtMax = "FFFF", .pastMax = "655.36",
         .maxMessage = "Максимальное значение параметра: 655.35"},
        {.name = "dword num", .type = Type(kTypeDword, kFormatNum),
         .atMin = "0", .storedAtMin = "00000000", .pastMin = "-1",
         .minMessage = kNegative,
         .atMax = "4294967295", .storedAtMax = "FFFFFFFF", .pastMax = "4294967296",
         .maxMessage = "Максимальное значение параметра: 4294967295"},
        {.name = "dword num wide", .type = Wide(Type(kTypeDword, kFormatNum)),
         .atMin = "0", .storedAtMin = "00000000", .pastMin = "-1",
         .minMessage = kNegative,
         .atMax = "4294967295", .storedAtMax = "FFFFFFFF", .pastMax = "4294967296",
         .maxMessage = "Максимальное значение параметра: 4294967295"},
        {.name = "dword percent", .type = Type(kTypeDword, kFormatPercent),
         .atMin = "-100", .storedAtMin = "18FCFFFF", .pastMin = "-100.1",
         .minMessage = "Минимальное значение параметра: -100",
         .atMax = "100", .storedAtMax = "E8030000", .pastMax = "100.1",
         .maxMessage = "Максимальное значение параметра: 100"},
        {.name = "dword percent wide", .type = Wide(Type(kTypeDword, kFormatPercent)),
         .atMin = "-214748364.8", .storedAtMin = "00000080", .pastMin = "-214748364.9",
         .minMessage = "Минимальное значение параметра: -214748364.8",
         .atMax = "214748364.7", .storedAtMax = "FFFFFF7F", .pastMax = "214748364.8",
         .maxMessage = "Максимальное значение параметра: 214748364.7"},
        {.name = "dword amount", .type = Type(kTypeDword, kFormatAmount),
         .atMin = "0", .storedAtMin = "00000000", .pastMin = "-0.01",
         .minMessage = "Минимальное значение параметра: 0",
         .atMax = "42949672.95", .storedAtMax = "FFFFFFFF", .pastMax = "42949672.96",
         .maxMessage = "Максимальное значение параметра: 42949672.95"},
        {.name = "dword amount wide", .type = Wide(Type(kTypeDword, kFormatAmount)),
         .atMin = "0", .storedAtMin = "00000000", .pastMin = "-0.01",
         .minMessage = "Минимальное значение параметра: 0",
         .atMax = "42949672.95", .storedAtMax = "FFFFFFFF", .pastMax = "42949672.96",
         .maxMessage = "Максимальное значение параметра: 42949672.95"},
};

TEST_F(ValueRules, WhatTheWidthCannotHoldIsRefused) {
    SetDecimalSeparator('.');
    for (const TWidthRow& row : kWidthRows) {
        SCOPED_TRACE(row.name);
        Describe(row.type);
        Display(HexBytes("01"));
        const std::pair<const char*, const char*> bounds[] = {{row.atMin, row.storedAtMin},
                                                              {row.atMax, row.storedAtMax}};
        for (const auto& [text, stored] : bounds) {
            std::string typed = text;
            EXPECT_EQ("accepted", Check(typed).value_or("accepted")) << text;
            EXPECT_EQ(stored, ToHex(Store(typed))) << text;
        }
        EXPECT_EQ(row.minMessage, Check(row.pastMin).value_or("accepted"));
        EXPECT_EQ(row.maxMessage, Check(row.pastMax).value_or("accepted"));
    }
    SetDecimalSeparator('\0');
}

TEST_F(ValueRules, ListStoreIsClampedToItsElements) {
    TTypeSpec t = Type(kTypeChar, kFormatAscii, kEditList);
    // The minimum length serves as the element length here, which splits abcd into ab and cd.
    t.minLength = 2;
    Describe(t);
    Display(Oem("abcd"), true);
    EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), form.EditForm.ElementTexts);
    TPageInput input;
    // One line is too long and one too short for two bytes: wxyz is cut to wx, 7778, and q is
    // filled up with a zero byte, 7100.
    input.lines = {"wxyz", "q"};
    form.EditForm.StoreValue(TValuePage::List, input);
    EXPECT_EQ(
        "7778"
        "7100",
        ToHex(item.bytes));
}

TEST_F(ValueRules, MemoModeForLongAscii) {
    TTypeSpec t = Type(kTypeChar, kFormatAscii);
    // A maximum of 100 characters is enough to turn the single-line input into the memo page; the
    // same number becomes the input limit.
    t.maxLength = 100;
    Describe(t);
    Display(Oem("x"));
    EXPECT_EQ(1, form.EditForm.MemoMode);
    EXPECT_EQ(TValuePage::Memo, form.EditForm.ActivePage());
    EXPECT_EQ(100, form.EditForm.InputLength);
    // The line break is stored as typed, as the bytes 0D0A between the two lines.
    EXPECT_EQ("6C696E650D0A32", ToHex(Store("line\r\n2")));
}

// Pins how limits are written in messages. 42949672.95 needs ten significant digits; the usual six
// of %g would turn it into 4.29497e+07.
TEST_F(ValueRules, FormatG) {
    // The shortest general form with up to 15 significant digits.
    struct Row {
        uint32_t type;
        uint8_t format;
        std::optional<uint32_t> max;
        const char* text;
        const char* message;
    } rows[] = {
        {kTypeChar, kFormatNum, {}, "-200", "Неверное значение числового параметра"},
        {kTypeByte, kFormatAmount, {}, "3", "Максимальное значение параметра: 2.55"},
        {kTypeDword, kFormatNum, {}, "4294967296", "Максимальное значение параметра: 4294967295"},
        {kTypeDword, kFormatAmount, {}, "42949673", "Максимальное значение параметра: 42949672.95"},
    };
    for (const Row& row : rows) {
        TTypeSpec t = Type(row.type, row.format);
        t.maxValue = row.max;
        Describe(t);
        Display({});
        // Each text lies just past its limit or is malformed, so an accepted value shows up as a
        // mismatch.
        EXPECT_EQ(row.message, Check(row.text).value_or("accepted"));
    }
    // The minimum is -127, yet -200 above is refused as a malformed number and not as one below
    // the minimum: the sign is rejected before the range counts.
    Describe(Type(kTypeChar, kFormatNum));
    Display({});
    EXPECT_EQ(-127, form.EditForm.Settings.MinValue);
}

TEST_F(ValueRules, ValidateControlBeepsAndShowsTheMessage) {
    Describe(Type(kTypeWord, kFormatNum));
    Display({});
    // One answer for the one expected message box. A second box would find the script empty and
    // fail the test.
    ui.AnswerMessage(TDialogResult::Ok);
    std::string text = "x";
    EXPECT_FALSE(form.EditForm.ValidateControl(text));
    // ASSERT stops the test here on a wrong count, because the lines below index both calls. The
    // beep must come before the message.
    ASSERT_EQ(2u, ui.Calls().size());
    EXPECT_EQ(TScriptedUi::TCallKind::Beep, ui.Calls()[0].kind);
    EXPECT_EQ("Неверное значение числового параметра", ui.Calls()[1].text);
    // No answer is scripted for this call, so a valid text must pass without a box.
    text = "5";
    EXPECT_TRUE(form.EditForm.ValidateControl(text));
}

}  // namespace
