// The bundled resource file and the tool that builds it from its text table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/tests/support/external_tool.h"
#include "core/tlv_stream.h"

namespace {

using coretest::RunTool;
using coretest::TempDir;

MemoryStream Load(const std::string& path) {
    MemoryStream stream;
    EXPECT_FALSE(stream.LoadFromFile(path, kMaxParameterFileBytes)) << path;
    return stream;
}

TEST(BundledResource, HoldsEveryDeviceResultCode) {
    MemoryStream stream = Load(ERRMSG_RESOURCE);
    // The reader works on the stream through a pointer, so the stream has to stay alive as long as
    // the reader.
    TLVStream reader(&stream);
    for (uint32_t code : {4u, 23u, 38u, 101u, 104u, 233u}) {
        const std::string text = Cp866ToUtf8(reader.FindRecordText(code, kTagRecordText));
        const std::string hint = Cp866ToUtf8(reader.FindRecordText(code, kTagRecordHint));
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_FALSE(hint.empty()) << code;
        // Texts are stored in 866 and must read back without substitutions.
        EXPECT_EQ(text.find('?'), std::string::npos) << text;
    }
    EXPECT_EQ(Cp866ToUtf8(reader.FindRecordText(233, kTagRecordText)), "Нет ответа от терминала.");
    EXPECT_EQ(Cp866ToUtf8(reader.FindRecordText(104, kTagRecordText)),
              "Ключ не подтверждён ПИН-клавиатурой.");
}

// Every build in a test writes the same OUT.TLV, which lets a refused build be compared with the
// file of an earlier good one.
class ErrmsgTool : public testing::Test {
  protected:
    coretest::ToolResult Build(const std::string& table) {
        const std::vector<uint8_t> bytes(table.begin(), table.end());
        coretest::WriteFileBytes(dir_.File("table.txt"), bytes);
        return RunTool({ERRMSG_TOOL, dir_.File("table.txt"), dir_.File("OUT.TLV")});
    }
    TempDir dir_;
};

TEST_F(ErrmsgTool, BuildsRecordsIn866) {
    // One table covers the accepted forms: byte-order mark, note, blank line, CRLF, a row without
    // hint and the largest 32-bit identifier. The doubled backslashes are for C++; the tool sees a
    // backslash and a letter.
    const auto result = Build(
        "\xEF\xBB\xBF# note after a byte-order mark\n"
        "\n"
        "14\tОшибка Ёлки\tстрока 1\\nстрока 2\r\n"
        "400000\tСобытие\n"
        "4294967295\t\\t\\\\x\n");
    ASSERT_EQ(result.status, 0) << result.err;
    MemoryStream stream = Load(dir_.File("OUT.TLV"));
    TLVStream reader(&stream);
    EXPECT_EQ(reader.FindRecordText(14, kTagRecordText),
              "\x8E\xE8\xA8\xA1\xAA\xA0 \xF0\xAB\xAA\xA8");
    EXPECT_EQ(Cp866ToUtf8(reader.FindRecordText(14, kTagRecordHint)), "строка 1\nстрока 2");
    EXPECT_EQ(Cp866ToUtf8(reader.FindRecordText(400000, kTagRecordText)), "Событие");
    uint32_t size = 0;
    // A missing hint is still stored as an empty record: the lookup finds it and reports size 0.
    // The null pointer asks for the size alone.
    EXPECT_EQ(reader.FindRecordValue(400000, kTagRecordHint, nullptr, &size), 1);
    EXPECT_EQ(size, 0u);
    // The first tab in the row separates the fields; the escapes after it become a tab and one
    // backslash, followed by x.
    EXPECT_EQ(reader.FindRecordText(4294967295u, kTagRecordText), "\t\\x");
}

TEST_F(ErrmsgTool, RefusesFaultyTablesAndKeepsTheOldFile) {
    // Needs one good build first, so that there is an old file to preserve.
    ASSERT_EQ(Build("1\tone\n").status, 0);
    const auto before = coretest::ReadFileBytes(dir_.File("OUT.TLV"));
    // Each row breaks one rule, and message is only a fragment of the expected error. 4294967296
    // is one more than 32 bits can hold; one field is too few and four are too many.
    const struct {
        const char* table;
        const char* message;
    } rows[] = {
        {"x1\tone\n", "line 1: identifier is not a decimal number"},
        {"1\tone\n1\ttwo\n", "line 2: identifier 1 given twice"},
        {"4294967296\tone\n", "identifier beyond 32 bits"},
        {"1\n", "expected identifier, text and hint"},
        {"1\ta\tb\tc\n", "expected identifier, text and hint"},
        {"1\tcost €\n", "code page 866 lacks"},
        {"1\tbad \\q\n", "unknown escape"},
        {"1\t\t\n", "record without text"},
    };
    for (const auto& row : rows) {
        const auto result = Build(row.table);
        EXPECT_NE(result.status, 0) << row.table;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        // Compared after each row, so the failing table is the one that touched the file.
        EXPECT_EQ(coretest::ReadFileBytes(dir_.File("OUT.TLV")), before);
    }
}

}  // namespace
