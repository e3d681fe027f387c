// The value editor's logic without a window: the list page's lines with their "new" marks, and
// the store step that keeps the old bytes on every refusal.
#include "editor/model/value_list.h"

#include <gtest/gtest.h>

#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/tests/support/model_fixture.h"
#include "editor/form/value_commit.h"

namespace {

ValueSettings Settings(uint32_t type, uint8_t format, uint16_t element, uint16_t maxLength) {
    ValueSettings s;
    s.DataType = type;
    s.Format = format;
    s.ElementLength = element;
    s.MaxLength = maxLength;
    return s;
}

struct TLimitRow {
    const char* name;
    ValueSettings settings;
    const char* newLine;
    size_t maxLines;
};

TEST(ValueList, NewLineAndLimitTable) {
    const TLimitRow rows[] = {
        {"word list", Settings(kTypeWord, kFormatNum, 2, 4), "00", 4},
        {"word hex list", Settings(kTypeWord, kFormatHex, 2, 3), "0000", 3},
        {"byte hex list", Settings(kTypeByte, kFormatHex, 1, 8), "00", 8},
        {"number list without a maximum", Settings(kTypeWord, kFormatNum, 2, 1), "00", 0},
        {"text elements in the maximum", Settings(kTypeChar, kFormatAscii, 3, 10), "000", 3},
        {"text without a maximum", Settings(kTypeChar, kFormatNum, 1, 0), "0", 0},
        {"text maximum below one element", Settings(kTypeChar, kFormatHex, 4, 2), "00000000", 1},
    };
    for (const TLimitRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.newLine, TValueList::NewLineText(row.settings));
        EXPECT_EQ(row.maxLines, TValueList::MaxLinesOf(row.settings));
    }
}

TEST(ValueList, TheNewMarkBelongsToTheLine) {
    TValueList list;
    list.Reset({"10", "20"}, Settings(kTypeWord, kFormatNum, 2, 0));
    EXPECT_EQ(-1, list.Selected());
    ASSERT_TRUE(list.Add());
    EXPECT_EQ(2, list.Selected());
    EXPECT_TRUE(list.SelectedIsNew());
    EXPECT_EQ("", list.DeleteQuestion());  // a new line goes without a question
    list.Commit(2, "30");
    EXPECT_FALSE(list.IsNew(2));
    // After the commit every line asks, the committed one and the others.
    EXPECT_EQ("Вы действительно хотите удалить элемент\n\"30\"", list.DeleteQuestion());
    list.Select(0);
    EXPECT_EQ("Вы действительно хотите удалить элемент\n\"10\"", list.DeleteQuestion());
    // A new line left by a selection move is an old line from then on.
    ASSERT_TRUE(list.Add());
    list.Select(1);
    list.Select(3);
    EXPECT_FALSE(list.SelectedIsNew());
    EXPECT_NE("", list.DeleteQuestion());
    // Change marks the line old as well.
    ASSERT_TRUE(list.Add());
    list.MarkSelectedOld();
    EXPECT_FALSE(list.SelectedIsNew());
}

TEST(ValueList, DeleteKeepsOneLineAndMovesTheSelection) {
    TValueList list;
    list.Reset({"1", "2", "3"}, Settings(kTypeByte, kFormatNum, 1, 0));
    EXPECT_FALSE(list.CanDelete());  // nothing selected
    list.Select(1);
    list.DeleteSelected();
    EXPECT_EQ((std::vector<std::string>{"1", "3"}), list.Texts());
    EXPECT_EQ(1, list.Selected());  // the line after it
    list.DeleteSelected();
    EXPECT_EQ((std::vector<std::string>{"1"}), list.Texts());
    EXPECT_EQ(0, list.Selected());  // the last line, it having been the last
    EXPECT_FALSE(list.CanDelete());
    list.DeleteSelected();
    EXPECT_EQ(1u, list.Count());
}

TEST(ValueList, AddStopsAtTheMaximumCount) {
    TValueList list;
    list.Reset({"1234"}, Settings(kTypeWord, kFormatHex, 2, 3));
    EXPECT_TRUE(list.Add());
    EXPECT_TRUE(list.Add());
    EXPECT_TRUE(list.Full());
    EXPECT_FALSE(list.Add());
    EXPECT_EQ((std::vector<std::string>{"1234", "0000", "0000"}), list.Texts());
    EXPECT_EQ("Список заполнен.\nМаксимальное количество значений:  3", list.FullHint());
}

class ValueCommit : public TModelFixture {
  protected:
    void SetUp() override {
        LoadParameterDescription(ValueEditorDescription());
        LoadParameters(ValueEditorParameters());
    }
    TTreeNode* Find(uint32_t tag, int instance = 0) const { return FindData(tag, instance); }
    // Stores a single-line text into the item; the message of a refusal, empty when accepted.
    std::string Store(TTreeNode* node, const std::string& text) {
        TValueRecord* item = node->Data()->value.get();
        form.EditForm.SetItem(item, nullptr, true);
        TPageInput input;
        input.text = text;
        try {
            StoreUniqueValue(form, form.EditForm, form.EditForm.ActivePage(), input);
        } catch (const EPlainException& error) {
            return error.what();
        }
        return "";
    }
};

constexpr char kDuplicate[] = "Элемент с таким значением уже существует.\rУкажите другое значение.";

TEST_F(ValueCommit, ADuplicateIdentityKeepsTheOldBytes) {
    TTreeNode* second = Find(0xDF8121, 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(kDuplicate, Store(second, "1"));
    EXPECT_EQ("02", ToHex(second->Data()->value->bytes));
    EXPECT_EQ("", Store(second, "3"));
    EXPECT_EQ("03", ToHex(second->Data()->value->bytes));
}

TEST_F(ValueCommit, ADisabledSiblingNeverCounts) {
    form.vstTagTree.SetDisabled(Find(0xFF8120, 0), true);
    TTreeNode* second = Find(0xDF8121, 1);
    EXPECT_EQ("", Store(second, "1"));
    EXPECT_EQ("01", ToHex(second->Data()->value->bytes));
}

TEST_F(ValueCommit, AnItemAtTheTopLevelIsNeverRefused) {
    TTreeNode* version = Find(0xDF8150);
    ASSERT_EQ(nullptr, version->Parent()->Parent());
    EXPECT_EQ("", Store(version, "9"));
    EXPECT_EQ("0900", ToHex(version->Data()->value->bytes));
}

TEST_F(ValueCommit, AFailedStoreKeepsTheOldBytes) {
    TTreeNode* mode = Find(0xDF8104);
    form.EditForm.SetItem(mode->Data()->value.get(), nullptr, true);
    TPageInput input;  // no named value selected
    EXPECT_THROW(StoreUniqueValue(form, form.EditForm, TValuePage::NamedValues, input),
                 EPlainException);
    EXPECT_EQ("02", ToHex(mode->Data()->value->bytes));
}

}  // namespace
