/*
 * Checks how raw log bytes become the viewer's text, from the smallest unit up: times and mask
 * bits, then one field, one record with its template, a block of records, and a whole file with
 * its header. The fixture builds a small resource in memory, and its decoder takes event names,
 * templates and the texts of some fields from it. Expected strings are exact, line ends included,
 * so a change of layout in the decoder shows up here. The parameterized suites keep their cases in
 * tables, where a row gives input and expected result and its name becomes part of the test name.
 */
#include "editor/device/log_decoder.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/memory_stream.h"
#include "core/tlv_stream.h"
#include "editor/device/log_text.h"
#include "editor/tests/support/model_fixture.h"

namespace {

// A log record: time, event, data.
TBytes LogRecord(uint32_t time, uint8_t event, const TBytes& data) {
    // The size goes into a single byte, so data may hold at most 255 bytes; 256 would be written
    // as 0. The fixed part before the data is 4 + 1 + 1 = 6 bytes.
    return Cat({U32(time), U8(event), U8(static_cast<uint8_t>(data.size())), data});
}

// Copies the bytes unchanged, which suits field letters and ASCII headers. Cyrillic field data
// goes through Oem instead, because string literals here are UTF-8.
TBytes Text(const std::string& text) {
    return TBytes(text.begin(), text.end());
}

class LogDecoderTest : public ::testing::Test {
  protected:
    // Runs after the members are constructed, so decoder_ already exists while the resource is
    // still empty. The tests therefore rely on the decoder looking the records up when asked, not
    // at construction.
    void SetUp() override {
        // A record's number is a base plus the code found in the log: 400000 + event for names and
        // templates, 200700 + code for field V, 200400 + code for field o. The two long texts, 300
        // and 80 characters, exist to be cut.
        bytes_.Bytes() = Cat({
            ResourceRecord(400000, "Включение", "Версия %, сумма % руб."),
            ResourceRecord(400001, "Без шаблона"),
            ResourceRecord(400002, std::nullopt, "Только шаблон %"),
            ResourceRecord(400003, "Формат %s%n%x", "%s%n%x"),
            ResourceRecord(400004, "Пустой шаблон", ""),
            ResourceRecord(200405, "Отказ эмитента"),
            ResourceRecord(200703, "Оплата"),
            ResourceRecord(200704, std::string(300, 'V')),
            ResourceRecord(200406, std::string(80, 'o')),
        });
    }

    // Formats the one field at the start of data and expects success. The text starts as
    // "untouched", so a field that shows nothing must really clear it to pass a row expecting an
    // empty string.
    std::string Field(const TBytes& data, size_t* consumed = nullptr) const {
        size_t pos = 0;
        std::string text = "untouched";
        EXPECT_TRUE(decoder_.FormatLogField(data, pos, text));
        if (consumed != nullptr) {
            *consumed = pos;
        }
        return text;
    }

    // Keep this order: members are initialized as declared, and each of the next two is built on
    // the one before it.
    MemoryStream bytes_;
    TLVStream resource_{&bytes_};
    TLogDecoder decoder_{resource_};
};

// ---- Time base ----

TEST(LogTime, EveryDayFrom1990To2100RoundTripsAndMatchesTheCalendar) {
    using namespace std::chrono;
    const sys_days epoch = sys_days(year(1990) / January / 1);
    // The last day on which both calendars agree. The log's time base counts 2100 as a leap year,
    // so its next day is 29 February, while std::chrono goes on to 1 March.
    const sys_days last = sys_days(year(2100) / February / 28);
    uint32_t expected = 0;
    for (sys_days day = epoch; day <= last; day += days(1), ++expected) {
        const year_month_day ymd(day);
        // Packs the date as decimal YYYYMMDD, so 29 February 1992 becomes 19920229.
        const uint32_t date = static_cast<uint32_t>(static_cast<int>(ymd.year())) * 10000 +
                              static_cast<unsigned>(ymd.month()) * 100 +
                              static_cast<unsigned>(ymd.day());
        // ASSERT ends the test at the first wrong day; with EXPECT one slip could report some
        // 40,000 failures.
        ASSERT_EQ(expected, DaysSince1990(date)) << date;
        uint32_t splitDate = 0;
        uint32_t splitTime = 0;
        // 23:59:58 lies close to midnight, so a day boundary misplaced by a few seconds would move
        // the date.
        SplitSeconds1990(SecondsSince1990(date, 235958), &splitDate, &splitTime);
        ASSERT_EQ(date, splitDate);
        ASSERT_EQ(235958u, splitTime);
    }
    EXPECT_EQ(kLastLogDate, 21000228u);
}

TEST(LogTime, ExamplesAndLimits) {
    // Days count from zero: day 59 = 31 + 28 is 1 March 1990, and day 365 * 2 + 31 + 28 = 789 is
    // 29 February 1992. Times are decimal HHMMSS without leading zeros, so 3661 seconds, or
    // 01:01:01, is 10101.
    const struct {
        uint32_t seconds;
        uint32_t date;
        uint32_t time;
    } rows[] = {
        {.seconds = 0, .date = 19900101, .time = 0},
        {.seconds = 86400 * 59, .date = 19900301, .time = 0},  // February 1990 has 28 days
        {.seconds = 86400 * (365 * 2 + 31 + 28), .date = 19920229, .time = 0},
        {.seconds = 86400 * 59 - 1, .date = 19900228, .time = 235959},
        {.seconds = 3661, .date = 19900101, .time = 10101},
    };
    for (const auto& row : rows) {
        uint32_t date = 0;
        uint32_t time = 0;
        SplitSeconds1990(row.seconds, &date, &time);
        EXPECT_EQ(row.date, date) << row.seconds;
        EXPECT_EQ(row.time, time) << row.seconds;
        EXPECT_EQ(row.seconds, SecondsSince1990(row.date, row.time));
    }
    // 2100 is a leap year by the every-fourth-year rule; the largest time still splits.
    EXPECT_TRUE(IsLeapYear1990(2100));
    uint32_t date = 0;
    uint32_t time = 0;
    // 4294967295 seconds are 49710 days and 23295 seconds, which is 06:28:15. The extra leap day
    // in 2100 makes the date 6 February 2126, one day behind the Gregorian calendar.
    SplitSeconds1990(0xFFFFFFFFu, &date, &time);
    EXPECT_EQ(21260206u, date);
    EXPECT_EQ(62815u, time);
    // The last second of that date is 40235 * 86400 + 86399 = 3476390399, so every accepted date
    // fits in 32 bits.
    EXPECT_LT(SecondsSince1990(kLastLogDate, 235959), 0xFFFFFFFFu);
}

// ---- Mask ----

TEST(LogMask, MostSignificantBitFirst) {
    // The byte is event / 8 and the bit is 0x80 >> (event % 8). Event 13 gives byte 1 and 0x80 >>
    // 5 = 0x04.
    const struct {
        uint8_t event;
        size_t byte;
        uint8_t bit;
    } rows[] = {{0, 0, 0x80}, {7, 0, 0x01}, {8, 1, 0x80}, {13, 1, 0x04}, {255, 31, 0x01}};
    for (const auto& row : rows) {
        TLogMask mask{};
        SetLogMaskBit(mask, row.event);
        EXPECT_EQ(row.bit, mask[row.byte]) << int(row.event);
        EXPECT_TRUE(LogMaskBit(mask, row.event));
        int set = 0;
        // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
        // Reading back all 256 events proves that setting one bit touches no other.
        for (int e = 0; e < 256; ++e) {
            set += LogMaskBit(mask, static_cast<uint8_t>(e)) ? 1 : 0;
        }
        EXPECT_EQ(1, set);
    }
}

// ---- Fields ----

struct TFieldRow {
    const char* name;
    TBytes data;
    std::string text;
    // Bytes used by the field, its letter included; the next field starts there.
    size_t consumed;
};

class LogFieldTest : public LogDecoderTest, public ::testing::WithParamInterface<TFieldRow> {};

TEST_P(LogFieldTest, GivesItsText) {
    size_t consumed = 0;
    EXPECT_EQ(GetParam().text, Field(GetParam().data, &consumed));
    EXPECT_EQ(GetParam().consumed, consumed);
}

// Limits the rows pin down: V texts are cut to 254 characters and o texts to 49. For a and v the
// value 0xFFFFFFFF means unknown and shows "?", while 0xFFFFFFFE is still an ordinary amount. Any
// nonzero b is a success, as the value 2 shows. An s takes its NUL along, 1 + 6 + 1 = 8 bytes, or
// runs to the end of the data without one. An m is read with its two bytes only when it is the
// last field; elsewhere, like an unknown letter, it uses up just the letter.
INSTANTIATE_TEST_SUITE_P(
    Letters, LogFieldTest,
    ::testing::Values(TFieldRow{"V", Cat({Text("V"), U8(3)}), "Оплата", 2},
                      TFieldRow{"VCut", Cat({Text("V"), U8(4)}), std::string(254, 'V'), 2},
                      TFieldRow{"VMissing", Cat({Text("V"), U8(9)}), "", 2},
                      TFieldRow{"a", Cat({Text("a"), U32(1234)}), "12.34", 5},
                      TFieldRow{"aSmall", Cat({Text("a"), U32(5)}), "0.05", 5},
                      TFieldRow{"aUnknown", Cat({Text("a"), U32(0xFFFFFFFF)}), "?", 5},
                      TFieldRow{"aLargest", Cat({Text("a"), U32(0xFFFFFFFE)}), "42949672.94", 5},
                      TFieldRow{"v1005", Cat({Text("v"), U32(1005)}), "1.005", 5},
                      TFieldRow{"v1050", Cat({Text("v"), U32(1050)}), "1.050", 5},
                      TFieldRow{"vUnknown", Cat({Text("v"), U32(0xFFFFFFFF)}), "?", 5},
                      TFieldRow{"bTrue", Cat({Text("b"), U8(2)}), "Успешно", 2},
                      TFieldRow{"bFalse", Cat({Text("b"), U8(0)}), "Ошибка", 2},
                      TFieldRow{"c", Cat({Text("c"), U8(255)}), "255", 2},
                      TFieldRow{"d", Cat({Text("d"), U32(0xFFFFFFFF)}), "4294967295", 5},
                      TFieldRow{"h", Cat({Text("h"), U8(3), HexBytes("0AFF10")}), "0AFF10", 5},
                      TFieldRow{"hEmpty", Cat({Text("h"), U8(0)}), "", 2},
                      TFieldRow{"i", Cat({Text("i"), HexBytes("0A000001")}), "10.0.0.1", 5},
                      TFieldRow{"l", Cat({Text("l"), U32(0xFFFFFFFE)}), "-2", 5},
                      TFieldRow{"lLowest", Cat({Text("l"), U32(0x80000000)}), "-2147483648", 5},
                      TFieldRow{"mAtTheEnd", Cat({Text("m"), U16(250)}), "", 3},
                      TFieldRow{"mElsewhere", Cat({Text("m"), U16(250), Text("c"), U8(1)}), "", 1},
                      TFieldRow{"o", Cat({Text("o"), U16(5)}), "Отказ эмитента", 3},
                      TFieldRow{"oAbove1000", Cat({Text("o"), U16(1005)}), "Отказ эмитента", 3},
                      TFieldRow{"oCut", Cat({Text("o"), U16(6)}), std::string(49, 'o'), 3},
                      TFieldRow{"s", Cat({Text("s"), Oem("Чек №5"), U8(0), Text("c"), U8(1)}),
                                "Чек №5", 8},
                      TFieldRow{"sWithoutNul", Cat({Text("s"), Oem("Касса")}), "Касса", 6},
                      TFieldRow{"w", Cat({Text("w"), U16(65535)}), "65535", 3},
                      TFieldRow{"unknownLetter", Cat({Text("z"), U8(7)}), "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal must leave both the position and the text as they were, so a caller can tell where the
// undecodable data begins. An s without its NUL is not among the rows, since the end of the data
// ends it.
TEST_F(LogDecoderTest, AFieldRunningPastTheDataIsRefused) {
    const TBytes rows[] = {
        Text("V"),
        Cat({Text("a"), HexBytes("010203")}),
        Cat({Text("v"), HexBytes("01")}),
        Text("b"),
        Text("c"),
        Cat({Text("d"), HexBytes("010203")}),
        Cat({Text("h"), U8(4), HexBytes("010203")}),  // n past the data
        Text("h"),
        Cat({Text("i"), HexBytes("0A00")}),
        Cat({Text("l"), HexBytes("01")}),
        Cat({Text("o"), HexBytes("01")}),
        Cat({Text("w"), HexBytes("01")}),
        {},
    };
    for (const TBytes& data : rows) {
        size_t pos = 0;
        std::string text = "kept";
        EXPECT_FALSE(decoder_.FormatLogField(data, pos, text)) << ToHex(data);
        EXPECT_EQ(0u, pos);
        EXPECT_EQ("kept", text);
    }
}

// ---- Records and templates ----

struct TTemplateRow {
    const char* name;
    // Empty means no template: the fields are then written one a line, each followed by CRLF.
    std::string format;
    TBytes data;
    std::string text;
    // Taken from a closing m field and returned apart from the text, because it belongs to the
    // entry's time.
    uint32_t milliseconds;
};

class LogTemplateTest : public LogDecoderTest,
                        public ::testing::WithParamInterface<TTemplateRow> {};

TEST_P(LogTemplateTest, FormatsTheFields) {
    const TLogRecordText text = decoder_.FormatLogRecordText(GetParam().data, GetParam().format);
    EXPECT_EQ(GetParam().text, text.text);
    EXPECT_EQ(GetParam().milliseconds, text.milliseconds);
}

// Each % takes the next field, and whatever follows it is copied as plain text, so "%s%n%x %d"
// with 1, 2, 3, 4 gives "1s2n3x 4d". The text stops at the first % that has no field left, or
// whose field is cut short: "%/%/%" with one whole field gives "1/". Fields beyond the last % are
// dropped. Milliseconds above 999 count as 0.
INSTANTIATE_TEST_SUITE_P(
    Templates, LogTemplateTest,
    ::testing::Values(
        TTemplateRow{"NoTemplateOneLineAField", "", Cat({Text("d"), U32(1)}), "1\r\n", 0},
        TTemplateRow{"NoTemplateSeveral", "", Cat({Text("c"), U8(7), Text("b"), U8(1)}),
                     "7\r\nУспешно\r\n", 0},
        TTemplateRow{"AsManyAsFields", "A=% B=%", Cat({Text("c"), U8(1), Text("c"), U8(2)}),
                     "A=1 B=2", 0},
        TTemplateRow{"FewerPercentThanFields", "% и %",
                     Cat({Text("c"), U8(1), Text("c"), U8(2), Text("m"), U16(250)}), "1 и 2", 250},
        TTemplateRow{"MorePercentThanFields", "% и % и % конец", Cat({Text("c"), U8(1)}), "1 и ",
                     0},
        TTemplateRow{"NoPercent", "Просто текст", Cat({Text("c"), U8(1)}), "Просто текст", 0},
        TTemplateRow{"MillisecondsAbove999", "%", Cat({Text("c"), U8(1), Text("m"), U16(1500)}),
                     "1", 0},
        TTemplateRow{"MillisecondsOnlyAtTheEnd", "%%%",
                     Cat({Text("m"), U16(250), Text("c"), U8(1)}), "", 0},
        TTemplateRow{"TruncatedFieldEndsTheRecord", "%/%/%",
                     Cat({Text("c"), U8(1), Text("d"), U8(1)}), "1/", 0},
        TTemplateRow{"PrintfDirectivesAreText", "%s%n%x %d",
                     Cat({Text("c"), U8(1), Text("c"), U8(2), Text("c"), U8(3), Text("c"), U8(4)}),
                     "1s2n3x 4d", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogDecoderTest, ARecordTextStopsAt299CharactersOnAWholeCharacter) {
    // Three "s" fields of 120 Cyrillic letters each, one a line: above the limit.
    std::string letters;
    for (int i = 0; i < 120; ++i) {
        letters += "Ж";
    }
    const TBytes data = Cat(
        {Text("s"), Oem(letters), U8(0), Text("s"), Oem(letters), U8(0), Text("s"), Oem(letters)});
    const std::string text = decoder_.FormatLogRecordText(data, "").text;
    std::string expected = letters + "\r\n" + letters + "\r\n";
    // The limit counts characters, not bytes. Two full lines take 2 * (120 + 2) = 244 and the
    // ellipsis takes one, which leaves 299 - 244 - 1 = 54 letters of the third field.
    for (int i = 0; i < 299 - 2 * 122 - 1; ++i) {
        expected += "Ж";
    }
    expected += "…";
    EXPECT_EQ(expected, text);
    // A text of exactly the limit stays whole; a longer one gives up one more character for the
    // ellipsis, so the result never exceeds the limit.
    EXPECT_EQ("abc", CutUtf8("abc", 3));
    EXPECT_EQ("ab…", CutUtf8("abcd", 3));
    EXPECT_EQ("Жж…", CutUtf8("ЖжЖж", 3));
}

TEST_F(LogDecoderTest, NamesAndTemplatesComeFromTheResource) {
    EXPECT_EQ("Включение", decoder_.EventName(0));
    EXPECT_EQ("Версия %, сумма % руб.", decoder_.EventTemplate(0));
    EXPECT_EQ("", decoder_.EventName(2));  // a record without a name
    EXPECT_EQ("Событие: 9", decoder_.EventName(9));
    EXPECT_EQ("", decoder_.EventTemplate(9));
    // The position in the list is the event number, so the nameless event 2 keeps an empty place;
    // dropping it would shift the names after it.
    EXPECT_EQ(std::vector<std::string>(
                  {"Включение", "Без шаблона", "", "Формат %s%n%x", "Пустой шаблон"}),
              decoder_.EventNames());
}

TEST_F(LogDecoderTest, ABlockDecodesEveryWholeRecord) {
    // The records cover, in order, a template with milliseconds, no template, an event the
    // resource lacks, a template with printf directives and an empty template, which acts as none.
    const TBytes area = Cat({
        LogRecord(0, 0, Cat({Text("w"), U16(2), Text("a"), U32(1234), Text("m"), U16(250)})),
        LogRecord(86400 * 59 + 3661, 1, Cat({Text("d"), U32(1)})),
        LogRecord(0, 9, {}),
        LogRecord(0, 3, Cat({Text("c"), U8(1), Text("c"), U8(2), Text("c"), U8(3)})),
        LogRecord(0, 4, Cat({Text("c"), U8(5)})),
    });
    const TLogBlockText block = decoder_.AppendLogRecords(area);
    // An entry is the time and name line, the record's text, then two CRLFs. Without a template
    // the text already ends in CRLF, hence three in a row there.
    EXPECT_EQ(
        "01/01/90 00:00:00.250 Включение\r\nВерсия 2, сумма 12.34 руб.\r\n\r\n"
        "01/03/90 01:01:01.000 Без шаблона\r\n1\r\n\r\n\r\n"
        "01/01/90 00:00:00.000 Событие: 9\r\n\r\n\r\n"
        "01/01/90 00:00:00.000 Формат %s%n%x\r\n1s2n3x\r\n\r\n"
        "01/01/90 00:00:00.000 Пустой шаблон\r\n5\r\n\r\n\r\n",
        block.text);
    EXPECT_EQ(5u, block.records);
    EXPECT_EQ(0u, block.undecoded);
}

TEST_F(LogDecoderTest, ARecordCutShortIsLeftUndecoded) {
    const TBytes whole = LogRecord(0, 1, Cat({Text("c"), U8(1)}));
    // The record has 6 + 2 = 8 bytes. Cuts of 1 and 5 end inside the fixed part, 6 ends right
    // before the data, and 7 lacks the last data byte.
    for (size_t cut : {1u, 5u, 6u, 7u}) {
        const TBytes last = LogRecord(0, 1, Cat({Text("c"), U8(1)}));
        const TBytes area = Cat({whole, TBytes(last.begin(), last.begin() + long(cut))});
        const TLogBlockText block = decoder_.AppendLogRecords(area);
        EXPECT_EQ(1u, block.records) << cut;
        EXPECT_EQ(cut, block.undecoded);
    }
    EXPECT_EQ("", UndecodedBytesLine(0));
    EXPECT_EQ("Неполная запись в конце: не декодировано байт: 7\r\n", UndecodedBytesLine(7));
    EXPECT_EQ(0u, decoder_.AppendLogRecords({}).records);
}

TEST_F(LogDecoderTest, WithoutAResourceNamesAreNumbersAndFieldsOneALine) {
    // An empty stream stands for a resource that has no records; decoding must still work, with
    // the event number as the name.
    MemoryStream empty;
    const TLVStream none(&empty);
    const TLogDecoder decoder(none);
    EXPECT_TRUE(decoder.EventNames().empty());
    EXPECT_EQ("01/01/90 00:00:00.000 Событие: 0\r\n1\r\n\r\n\r\n",
              decoder.AppendLogRecords(LogRecord(0, 0, Cat({Text("d"), U32(1)}))).text);
}

// ---- Log files ----

struct TFileRow {
    const char* name;
    TBytes bytes;
    // Checked on SplitLogFile directly, apart from the text the viewer would show.
    bool refused;
    std::string text;
};

class LogFileTest : public LogDecoderTest, public ::testing::WithParamInterface<TFileRow> {};

TEST_P(LogFileTest, HeaderAndRecords) {
    EXPECT_EQ(GetParam().refused, SplitLogFile(GetParam().bytes).refused);
    TLogText text(decoder_);
    // The callback receives the text piece by piece; it is ignored here because Text() returns the
    // whole.
    text.AddLogFile(GetParam().bytes, [](std::string_view) {});
    EXPECT_EQ(GetParam().text, text.Text());
}

// The whole text shown for a refused file: no header line and no records come with it.
const char kRefusal[] =
    "Некорректный формат файла. Вероятнее всего, лог зашифрован. Воспользуйтесь утилитой trondel "
    "из NALO-репозитория.\r\n";

// The header may take 256 bytes with its NUL: 255 letters and a NUL pass, 256 and a NUL are
// refused. A file without a NUL is all header, up to the same 256 bytes. In Header256 the single
// byte after the header is too short for a record and is reported as undecoded. An empty file
// gives no header line at all.
INSTANTIATE_TEST_SUITE_P(
    Headers, LogFileTest,
    ::testing::Values(
        TFileRow{"Empty", {}, false, ""},
        TFileRow{"HeaderAndRecord",
                 Cat({Text("T1 v2"), U8(0), LogRecord(0, 1, Cat({Text("c"), U8(9)}))}), false,
                 "NALO T1 v2\r\n01/01/90 00:00:00.000 Без шаблона\r\n9\r\n\r\n\r\n"},
        TFileRow{"NoNulShort", Text(std::string(256, 'x')), false,
                 "NALO " + std::string(256, 'x') + "\r\n"},
        TFileRow{"NoNulTooLong", Text(std::string(257, 'x')), true, kRefusal},
        TFileRow{"Header256", Cat({Text(std::string(255, 'x')), U8(0), U8(1)}), false,
                 "NALO " + std::string(255, 'x') + "\r\n" + UndecodedBytesLine(1)},
        TFileRow{"Header257", Cat({Text(std::string(256, 'x')), U8(0)}), true, kRefusal}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
