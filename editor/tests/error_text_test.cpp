// The texts of coded errors from an error-text resource held in memory: the code line, the cut at
// 511 bytes, missing records and tags, no resource at all, and the error display's text.
#include "editor/form/error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "core/tlv_stream.h"
#include "editor/tests/support/model_fixture.h"

namespace {

class ErrorTextTest : public ::testing::Test {
  protected:
    ErrorTextTest() {
        bytes_.Bytes() = Cat({
            ResourceRecord(4, "Ошибка контрольной суммы", "Проверьте кабель"),
            ResourceRecord(5, "", std::nullopt),
            ResourceRecord(6, std::nullopt, "Только подсказка"),
            ResourceRecord(7, std::string(600, 'x'), std::string(512, 'y')),
            ResourceRecord(0xFFFFFFFD, "Отрицательный код", std::nullopt),
        });
    }
    const TLVStream* Resource(bool given) const { return given ? &stream_ : nullptr; }

    MemoryStream bytes_;
    TLVStream stream_{&bytes_};
};

TEST_F(ErrorTextTest, TextAndHintOfTheCode) {
    struct Row {
        const char* name;
        bool resource = true;
        int code;
        std::string text;
        std::string hint;
    };
    const Row rows[] = {
        {.name = "both",
         .code = 4,
         .text = "Ошибка контрольной суммы\n[Код ошибки: 4]",
         .hint = "Проверьте кабель"},
        {.name = "empty text", .code = 5, .text = "[Код ошибки: 5]", .hint = ""},
        {.name = "hint only", .code = 6, .text = "[Код ошибки: 6]", .hint = "Только подсказка"},
        {.name = "long texts cut at 511 bytes",
         .code = 7,
         .text = std::string(511, 'x') + "\n[Код ошибки: 7]",
         .hint = std::string(511, 'y')},
        // The identifier is the code's 32 bits.
        {.name = "negative code",
         .code = -3,
         .text = "Отрицательный код\n[Код ошибки: -3]",
         .hint = ""},
        {.name = "no record", .code = 99, .text = "[Код ошибки: 99]", .hint = ""},
        {.name = "no resource",
         .resource = false,
         .code = 4,
         .text = "[Код ошибки: 4]",
         .hint = ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text, ErrorText(Resource(row.resource), row.code));
        EXPECT_EQ(row.hint, ErrorHint(Resource(row.resource), row.code));
    }
}

TEST_F(ErrorTextTest, TheDisplayPutsTheErrorTextUnderTheMessage) {
    struct Row {
        const char* name;
        bool resource;
        std::string text;
        std::string hint;
    };
    const Row rows[] = {
        {.name = "with the resource",
         .resource = true,
         .text = "Нет связи\n\nОшибка контрольной суммы\n[Код ошибки: 4]",
         .hint = "Проверьте кабель"},
        {.name = "without", .resource = false, .text = "Нет связи\n\n[Код ошибки: 4]", .hint = ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TCodedErrorTexts texts = CodedErrorTexts("Нет связи", 4, Resource(row.resource));
        EXPECT_EQ(row.text, texts.text);
        EXPECT_EQ(row.hint, texts.hint);
    }
}

// An empty resource (a missing file) is read as one that holds no records.
TEST(ErrorTextEmpty, AnEmptyResourceGivesTheCodeLineOnly) {
    MemoryStream bytes;
    const TLVStream stream(&bytes);
    EXPECT_EQ("[Код ошибки: 233]", ErrorText(&stream, 233));
    EXPECT_EQ("", ErrorHint(&stream, 233));
}

}  // namespace
