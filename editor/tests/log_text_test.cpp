// The viewer's text built piece by piece: the pieces join to the text the whole area gives at
// once, whatever the piece size and wherever a record crosses a piece's end; the cap stops the
// entries and says how many were shown.
#include "editor/device/log_text.h"

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "core/tlv_stream.h"
#include "editor/tests/support/model_fixture.h"

namespace {

TBytes LogRecord(uint32_t time, uint8_t event, const TBytes& data) {
    return Cat({U32(time), U8(event), U8(static_cast<uint8_t>(data.size())), data});
}

// Without a resource the names are numbers and the fields one a line: entries of every size.
class LogTextTest : public ::testing::Test {
  protected:
    // The pieces shown, and the text they make, for the area added in one call.
    std::vector<std::string> Pieces(TLogText& text, const TBytes& area) {
        std::vector<std::string> pieces;
        text.AddRecords(area, [&](std::string_view piece) { pieces.emplace_back(piece); });
        return pieces;
    }
    static std::string Joined(const std::vector<std::string>& pieces) {
        std::string joined;
        for (const std::string& piece : pieces) {
            joined += piece;
        }
        return joined;
    }
    // count records alike: entries of one size.
    static TBytes Uniform(int count) {
        TBytes area;
        for (int i = 0; i < count; ++i) {
            area = Cat({area, LogRecord(0, 1, {'c', 7})});
        }
        return area;
    }
    size_t EntrySize() const { return decoder_.AppendLogRecords(Uniform(1)).text.size(); }

    MemoryStream empty_;
    TLVStream resource_{&empty_};
    TLogDecoder decoder_{resource_};
};

TEST_F(LogTextTest, PiecesJoinToTheWholeAreasText) {
    // Records of sizes from 6 to 261 bytes, the last cut short.
    TBytes area;
    for (int i = 0; i < 60; ++i) {
        TBytes data;
        for (int field = 0; field < (i * 37) % 52; ++field) {
            data = Cat({data, {'d'}, U32(static_cast<uint32_t>(i * 1000 + field))});
        }
        area = Cat({area, LogRecord(static_cast<uint32_t>(i) * 86399, static_cast<uint8_t>(i),
                                    data)});
    }
    area.resize(area.size() - 4);
    const TLogBlockText whole = decoder_.AppendLogRecords(area);
    ASSERT_NE(0u, whole.undecoded);
    const std::string expected = whole.text + UndecodedBytesLine(whole.undecoded);
    for (const size_t pieceBytes : {size_t{1}, size_t{300}, size_t{777}, size_t{4096},
                                    TLogTextLimits{}.pieceBytes}) {
        TLogText text(decoder_, {.pieceBytes = pieceBytes});
        const std::vector<std::string> pieces = Pieces(text, area);
        EXPECT_EQ(expected, Joined(pieces)) << pieceBytes;
        EXPECT_EQ(expected, text.Text()) << pieceBytes;
        EXPECT_EQ(whole.records, text.Records()) << pieceBytes;
        EXPECT_FALSE(text.Full());
        // The area went in pieces of at most pieceBytes record bytes (raised to a whole record).
        EXPECT_GE(pieces.size(), area.size() / std::max<size_t>(pieceBytes, 261)) << pieceBytes;
    }
}

struct TCapRow {
    const char* name;
    int records;       // added in blocks of blockRecords
    int blockRecords;
    int limitEntries;  // the cap, in entries
    long limitExtra;   // bytes beside them
    size_t shown;
    bool full;
};

class LogTextCapTest : public LogTextTest, public ::testing::WithParamInterface<TCapRow> {};

TEST_P(LogTextCapTest, EntriesStopAtTheCap) {
    const TCapRow& row = GetParam();
    const size_t limit = static_cast<size_t>(static_cast<long>(EntrySize()) * row.limitEntries +
                                             row.limitExtra);
    TLogText text(decoder_, {.text = limit, .pieceBytes = 1});
    std::string shown;
    for (int added = 0; added < row.records; added += row.blockRecords) {
        text.AddRecords(Uniform(std::min(row.blockRecords, row.records - added)),
                        [&](std::string_view piece) { shown += piece; });
    }
    EXPECT_EQ(row.shown, text.Records());
    EXPECT_EQ(row.full, text.Full());
    const std::string entries = decoder_.AppendLogRecords(Uniform(static_cast<int>(row.shown))).text;
    EXPECT_EQ(row.full ? entries + LogTextFullLine(limit, row.shown) : entries, text.Text());
    EXPECT_EQ(text.Text(), shown);
    // Once full, nothing more is added; a new text starts empty with the whole room.
    text.AddRecords(Uniform(1), [&](std::string_view piece) { shown += piece; });
    EXPECT_EQ(text.Text(), shown);
    text.Clear();
    EXPECT_EQ("", text.Text());
    EXPECT_EQ(0u, text.Records());
    EXPECT_FALSE(text.Full());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogTextCapTest,
    ::testing::Values(
        TCapRow{.name = "ExactlyFull", .records = 3, .blockRecords = 3, .limitEntries = 3,
                .limitExtra = 0, .shown = 3, .full = false},
        TCapRow{.name = "OneMore", .records = 4, .blockRecords = 4, .limitEntries = 3,
                .limitExtra = 0, .shown = 3, .full = true},
        TCapRow{.name = "AByteShort", .records = 4, .blockRecords = 4, .limitEntries = 3,
                .limitExtra = -1, .shown = 2, .full = true},
        TCapRow{.name = "Nothing", .records = 1, .blockRecords = 1, .limitEntries = 0,
                .limitExtra = 0, .shown = 0, .full = true},
        TCapRow{.name = "OverBlocks", .records = 90, .blockRecords = 7, .limitEntries = 40,
                .limitExtra = 5, .shown = 40, .full = true},
        TCapRow{.name = "ManyPieces", .records = 200, .blockRecords = 200, .limitEntries = 150,
                .limitExtra = 0, .shown = 150, .full = true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTextTest, TheCapLineSaysHowManyRecordsWereShown) {
    EXPECT_EQ("Текст журнала больше 32 МиБ, остальные записи не показаны. Показано записей: "
              "12345\r\n",
              LogTextFullLine(TLogTextLimits{}.text, 12345));
}

TEST_F(LogTextTest, ALogFileAtTheCapEndsThere) {
    const TBytes file = Cat({{'T', '1', 0}, Uniform(10)});
    // A byte short of the "NALO T1" line and four entries.
    const size_t limit = std::string("NALO T1\r\n").size() + 4 * EntrySize() - 1;
    TLogText text(decoder_, {.text = limit});
    text.AddLogFile(file, [](std::string_view) {});
    EXPECT_EQ("NALO T1\r\n" + decoder_.AppendLogRecords(Uniform(3)).text +
                  LogTextFullLine(limit, 3),
              text.Text());
}

}  // namespace
