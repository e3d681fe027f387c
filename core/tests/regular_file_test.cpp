// Opening files from outside: only a regular file within its reader's limit is read, and the
// open never waits for anything.
#include "core/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "core/tests/support/odd_files.h"

namespace {

using coretest::TOddFile;

// A row pairs one file with what opening it under limit must give. Kind None marks success, so the
// test derives what IsOpen, Refused and Missing should answer from kind and error, and a row
// doesn't store them.
struct TOpenRow {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    // Makes the file to open in the folder; its path.
    std::string (*make)(const coretest::TempDir& dir);
    uint64_t limit;
    TFileError::TKind kind;
    int error;  // of a System error
    std::string text;
    std::string content;  // what a file that opens reads as
};

// The stream is a temporary that dies at the end of its statement, so the content is flushed and
// the file closed before the path is handed back.
std::string Regular(const coretest::TempDir& dir, const std::string& name,
                    const std::string& content) {
    std::ofstream(dir.File(name), std::ios::binary) << content;
    return dir.File(name);
}

// limit matters only for BeyondLimit and must equal the row's own limit, which makes the file one
// byte too large for that row. The other kinds ignore it.
std::string Odd(const coretest::TempDir& dir, TOddFile kind, uint64_t limit = 0) {
    coretest::MakeOddFile(dir.File("odd"), kind, limit);
    return dir.File("odd");
}

// The limit is inclusive: 3 bytes under a limit of 3 open, 4 bytes are refused.
const TOpenRow kOpenRows[] = {
    {"Regular", [](const auto& d) { return Regular(d, "a", "abc"); }, 3, TFileError::TKind::None, 0,
     "", "abc"},
    {"Empty", [](const auto& d) { return Regular(d, "a", ""); }, 3, TFileError::TKind::None, 0, "",
     ""},
    {"OneByteTooMany", [](const auto& d) { return Regular(d, "a", "abcd"); }, 3,
     TFileError::TKind::TooLarge, 0, "файл больше допустимых 3 байт", ""},
    {"SparseBeyondTheLimit", [](const auto& d) { return Odd(d, TOddFile::BeyondLimit, 64 * kMiB); },
     64 * kMiB, TFileError::TKind::TooLarge, 0, "файл больше допустимых 64 МиБ", ""},
    {"Fifo", [](const auto& d) { return Odd(d, TOddFile::Fifo); }, 100,
     TFileError::TKind::NotRegular, 0, "это не обычный файл", ""},
    {"LinkToDevZero", [](const auto& d) { return Odd(d, TOddFile::DevZeroLink); }, 100,
     TFileError::TKind::NotRegular, 0, "это не обычный файл", ""},
    {"Missing", [](const auto& d) { return d.File("missing"); }, 100, TFileError::TKind::System,
     ENOENT, "нет такого файла или папки", ""},
    {"Directory", [](const auto& d) { return d.Path(); }, 100, TFileError::TKind::System, EISDIR,
     "это папка, а не файл", ""},
};

class OpenRegularFile : public ::testing::TestWithParam<TOpenRow> {};

TEST_P(OpenRegularFile, TakesOnlyARegularFileWithinTheLimit) {
    const TOpenRow& row = GetParam();
    coretest::TempDir dir;
    const std::string path = row.make(dir);
    TRegularFile file(path, row.limit);
    EXPECT_EQ(row.kind, file.Error().kind);
    EXPECT_EQ(row.error, file.Error().error);
    EXPECT_EQ(row.text, FileErrorText(file.Error()));
    EXPECT_EQ(row.kind == TFileError::TKind::None, file.IsOpen());
    // Refused covers a file turned down for its type or size; a System error such as EISDIR
    // doesn't count.
    EXPECT_EQ(row.kind == TFileError::TKind::NotRegular || row.kind == TFileError::TKind::TooLarge,
              file.Error().Refused());
    EXPECT_EQ(row.error == ENOENT, file.Error().Missing());
    std::string bytes = "kept";
    // The short circuit keeps ReadAll from running on a file that didn't open, so bytes must then
    // still be "kept". On success the content is appended, "kept" + "abc", not put in its place.
    EXPECT_EQ(file.IsOpen(), file.IsOpen() && file.ReadAll(bytes));
    EXPECT_EQ("kept" + row.content, bytes);
    // The one entry for whole files gives the same.
    std::vector<uint8_t> appended{'k'};
    EXPECT_EQ(row.kind, AppendRegularFile(path, row.limit, appended).kind);
    EXPECT_EQ("k" + row.content, std::string(appended.begin(), appended.end()));
}

INSTANTIATE_TEST_SUITE_P(Table, OpenRegularFile, ::testing::ValuesIn(kOpenRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that grows after it was opened is read no further than the limit.
TEST(RegularFile, GrowingBeyondTheLimitIsRefusedWithNothingKept) {
    coretest::TempDir dir;
    const std::string path = Regular(dir, "log", "12345");
    TRegularFile file(path, 8);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(5u, file.Size());
    // The object opened the file at 5 bytes, under its limit of 8; four more make 9, so only the
    // read itself can notice the excess.
    std::ofstream(path, std::ios::binary | std::ios::app) << "6789";
    std::vector<uint8_t> bytes{'a'};
    EXPECT_FALSE(file.ReadAll(bytes));
    EXPECT_EQ(TFileError::TKind::TooLarge, file.Error().kind);
    EXPECT_EQ(std::vector<uint8_t>{'a'}, bytes);

    // Truncating rewrites the same file, so the open descriptor sees the new content. Its 9 bytes
    // exactly meet the limit of 9.
    TRegularFile within(path, 9);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "123456789";
    std::string all;
    EXPECT_TRUE(within.ReadAll(all));
    EXPECT_EQ("123456789", all);
}

// A stdio stream reads on from where the object stood and closes the descriptor itself.
TEST(RegularFile, HandsItsDescriptorToAStream) {
    coretest::TempDir dir;
    TRegularFile file(Regular(dir, "a", "abcdef"), 100);
    char head[2];
    // Moves the descriptor's offset to 2, which is why the stream later gives "cdef".
    ASSERT_EQ(2, file.Read(head, sizeof head));
    std::FILE* stream = file.ReleaseToStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_FALSE(file.IsOpen());
    // Zeroed, because fread adds no terminator and the comparison below needs one after the four
    // bytes.
    char rest[8] = {};
    EXPECT_EQ(4u, std::fread(rest, 1, sizeof rest, stream));
    EXPECT_STREQ("cdef", rest);
    std::fclose(stream);
    TRegularFile missing(dir.File("missing"), 100);
    EXPECT_EQ(nullptr, missing.ReleaseToStream());
}

}  // namespace
