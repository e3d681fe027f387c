/*
 * Pins down the text of log records byte for byte: first the hex dump on its own, then whole
 * records that put a fixed word, a dump or the raw bytes after a date and time head. Expected
 * strings are built from literals and counted blanks, so a shift by one column fails a test. The
 * parameterized suites run one test body over a table of cases, and the record types that print as
 * a dump share one expected string.
 */
#include "agent/platform/log_record_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Blanks(size_t n) {
    return std::string(n, ' ');
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(HexDumpTest, EmptyDataGivesNothing) {
    EXPECT_EQ(HexDump('>', nullptr, 5), "");
    const uint8_t byte = 1;
    EXPECT_EQ(HexDump('>', &byte, 0), "");
}

// Four bytes take 12 characters of hex, so 35 blanks bring the "|" to column 48, and 12 more fill
// the text column to 16. HexDump puts the mark on the continuation alone; on the first line it
// comes from the record around the dump.
TEST(HexDumpTest, TwentyBytesMakeAFullLineAndAPaddedContinuation) {
    const auto data = Bytes("ABCDEFGHIJKLMNOPQRST");
    const std::string expected =
        "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50|ABCDEFGHIJKLMNOP"
        "\r\n" +
        Blanks(15) + ">" + "51 52 53 54 " + Blanks(35) + "|" + "QRST" + Blanks(12);
    EXPECT_EQ(HexDump('>', data.data(), 20), expected);
}

// In the text column 0x00 and 0x1F become dots, while 0x20, 0x7F, 0x80 and 0xFF pass unchanged. A
// byte widened as a signed char would print more than two digits.
TEST(HexDumpTest, HighBytesPrintAsTwoDigitsAndStayInTheTextColumn) {
    const std::vector<uint8_t> data = {0x00, 0x1F, 0x20, 0x7F, 0x80, 0xFF};
    const std::string expected =
        "00 1F 20 7F 80 FF " + Blanks(29) + "|" + "..\x20\x7F\x80\xFF" + Blanks(10);
    EXPECT_EQ(HexDump('<', data.data(), 6), expected);
}

struct LineShapeCase {
    uint32_t length;
    size_t lines;
};

class HexDumpShapeTest : public ::testing::TestWithParam<LineShapeCase> {};

// Every line is 64 characters, 82 with its continuation; the "|" stands at column 48.
TEST_P(HexDumpShapeTest, LinesHaveFixedWidths) {
    const LineShapeCase row = GetParam();
    std::vector<uint8_t> data(row.length);
    for (uint32_t i = 0; i < row.length; ++i) {
        // Values from 0x80 up cannot be mistaken for the "|" that is looked for below.
        data[i] = static_cast<uint8_t>(0x80 + i);
    }
    const std::string dump = HexDump('r', data.data(), row.length);
    const std::string continuation = "\r\n" + Blanks(15) + "r";
    // For 33 bytes this is 3 * 64 + 2 * 18 = 228 characters; the last line carries no line end.
    EXPECT_EQ(dump.size(), row.lines * 64 + (row.lines - 1) * continuation.size());
    for (size_t line = 0; line < row.lines; ++line) {
        const size_t start = line * (64 + continuation.size());
        EXPECT_EQ(dump[start + 47], '|') << "line " << line;
        if (line + 1 < row.lines) {
            EXPECT_EQ(dump.substr(start + 64, continuation.size()), continuation);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, HexDumpShapeTest,
                         ::testing::Values(LineShapeCase{1, 1}, LineShapeCase{15, 1},
                                           LineShapeCase{16, 1}, LineShapeCase{17, 2},
                                           LineShapeCase{20, 2}, LineShapeCase{32, 2},
                                           LineShapeCase{33, 3}));

struct RecordCase {
    int32_t type;
    std::string body;      // bytes of the record
    std::string expected;  // whole record after the 15-character head
};

class LogRecordFormatTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LogRecordFormatTest, HeadTextAndBody) {
    const RecordCase& row = GetParam();
    const auto body = Bytes(row.body);
    const std::string record =
        FormatLogRecord(20260307, 140509, row.type, body.empty() ? nullptr : body.data(),
                        static_cast<uint32_t>(body.size()));
    EXPECT_EQ(record, "07.03 14:05:09 " + row.expected);
}

const std::string kDumpAB = "41 42 " + Blanks(41) + "|AB" + Blanks(14);

// With no body, the blank after Connected and Error stays, and the type -1 gives a bare line end
// after the head. Types 2, 3, 5, 6 and 7 dump the bytes; 8, 9 and 10 copy them raw, 10 without a
// mark.
INSTANTIATE_TEST_SUITE_P(
    Types, LogRecordFormatTest,
    ::testing::Values(
        RecordCase{0, "", "Connected \r\n"}, RecordCase{0, "127.0.0.1", "Connected 127.0.0.1\r\n"},
        RecordCase{1, "", "Disconnected\r\n\r\n"}, RecordCase{2, "AB", ">" + kDumpAB + "\r\n"},
        RecordCase{3, "AB", "<" + kDumpAB + "\r\n"}, RecordCase{4, "", "Error \r\n"},
        RecordCase{5, "AB", "r" + kDumpAB + "\r\n"}, RecordCase{6, "AB", ">" + kDumpAB + "\r\n"},
        RecordCase{7, "AB", "<" + kDumpAB + "\r\n"}, RecordCase{8, "AB", ">AB\r\n"},
        RecordCase{9, "AB", "<AB\r\n"}, RecordCase{10, "AB", "AB\r\n"},
        RecordCase{-1, "", "\r\n"}));

TEST(LogRecordFormatTest, DateAndTimeFieldsAreTwoDigitsWithoutTheYear) {
    EXPECT_EQ(FormatLogRecord(19991231, 235959, 4, nullptr, 0), "31.12 23:59:59 Error \r\n");
    EXPECT_EQ(FormatLogRecord(20000101, 0, 4, nullptr, 0), "01.01 00:00:00 Error \r\n");
}

// Raw records carry every byte, NUL included: the length decides, not a terminator.
TEST(LogRecordFormatTest, RawBytesKeepEmbeddedNul) {
    const uint8_t data[] = {'a', 0, 'b'};
    // The length is spelled out because the literal would otherwise end at its NUL: 15 characters
    // of head and 6 of record make 21.
    EXPECT_EQ(FormatLogRecord(20260307, 140509, 8, data, 3),
              std::string("07.03 14:05:09 >a\0b\r\n", 21));
}

}  // namespace
