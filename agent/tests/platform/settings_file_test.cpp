#include "agent/platform/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "agent/platform/load_from_file.h"
#include "agent/platform/posix_file_system.h"
#include "agent/tests/platform/support/failing_file_system.h"
#include "agent/tests/platform/support/odd_files.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

using Lines = std::vector<std::string>;

// Passes the length along with the bytes, so a NUL inside the text reaches the splitter.
Lines Split(const std::string& bytes) {
    return SplitSettingsLines(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()));
}

struct LineCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

TEST(SettingsLinesTest, LineEnds) {
    // CR LF and LF CR count as one line end, while two equal characters count as two and leave an
    // empty line between them. NUL bytes are dropped, and a line end at the end of the text does
    // not open another line.
    const LineCase cases[] = {
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"LF", "a\nb", {"a", "b"}},
        {"LF CR", "a\n\rb", {"a", "b"}},
        {"CR alone", "a\rb", {"a", "b"}},
        {"CR CR", "a\r\rb", {"a", "", "b"}},
        {"LF LF", "a\n\nb", {"a", "", "b"}},
        {"CR LF CR LF", "a\r\n\r\nb", {"a", "", "b"}},
        {"ends with a line end", "a\n", {"a"}},
        {"no line end", "a", {"a"}},
        {"NUL inside", std::string("a\0b", 3), {"ab"}},
        {"only NUL after the last end", std::string("a\n\0", 3), {"a"}},
        {"empty", "", {}},
        {"leading empty line", "\nx", {"", "x"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.bytes), c.lines);
    }
}

struct IntegerCase {
    const char* text;
    int32_t value;
};

// Digits may be followed by blanks and tabs and by nothing else; a sign, a letter or a CR makes
// the whole value 0. A number above 2147483647 also gives 0 and is not clamped, so a caller cannot
// tell a bad value from a real 0.
TEST(SettingsIntegerTest, DigitsThenOnlyBlanks) {
    const IntegerCase cases[] = {
        {"12", 12},
        {"", 0},
        {"0", 0},
        {"1 ", 1},
        {"15 ", 15},
        {"15\t \t", 15},
        {"-5", 0},
        {"1a", 0},
        {"a1", 0},
        {"+5", 0},
        {"1 2", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"99999999999999", 0},
        {"3\r", 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSettingsInteger(c.text), c.value);
    }
}

class SettingsFileTest : public ::testing::Test {
  protected:
    TempDirectory dir;
    TPosixFileSystem fs = TPosixFileSystem::RootedAt(dir.Path());

    // Writes the file again at each call and returns a new reader for it, so one test can go
    // through many contents.
    TSettingsFile Load(const std::string& content) {
        dir.WriteFile("agent.ini", content);
        return TSettingsFile("agent.ini", fs);
    }
};

struct ValueCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    // The marker keeps a key that was not found apart from a key whose value is empty.
    const char* value;  // "<default>" when the default comes back
};

TEST_F(SettingsFileTest, ReadValue) {
    // The separator must follow the key directly, so "Enabled = 1" is not found. After it a run of
    // "=", ":", commas, blanks and tabs is skipped, which turns "=:, \t7" into "7", while blanks
    // at the end stay. An empty section name means the lines before the first header, or those
    // after an empty header such as "[]x". A named section ends at the next header.
    const ValueCase cases[] = {
        {"equals", "Enabled=1", "", "Enabled", "1"},
        {"colon", "Enabled:1", "", "Enabled", "1"},
        {"double equals", "Enabled==1", "", "Enabled", "1"},
        {"blank before the equals sign", "Enabled = 1", "", "Enabled", "<default>"},
        {"separators skipped", "Enabled=:, \t7", "", "Enabled", "7"},
        {"trailing blanks kept", "Enabled=1  ", "", "Enabled", "1  "},
        {"only separators", "Enabled= ,", "", "Enabled", ""},
        {"key alone", "Enabled", "", "Enabled", "<default>"},
        {"longer key", "EnabledX=1", "", "Enabled", "<default>"},
        {"letter case of the key", "enabled=1", "", "Enabled", "<default>"},
        {"comment", ";Enabled=1", "", "Enabled", "<default>"},
        {"first match wins", "ComPort=3\nComPort=4", "", "ComPort", "3"},
        {"key after the first header", "[General]\nEnabled=1", "", "Enabled", "<default>"},
        {"key before the first header", "Enabled=2\n[General]\nEnabled=1", "", "Enabled", "2"},
        {"empty header re-enables", "[General]\n[]x\nEnabled=5", "", "Enabled", "5"},
        {"section", "Enabled=1\n[Keys]\nEnabled=9", "Keys", "Enabled", "9"},
        {"section with text after it", "[Keys] main\nA=1", "Keys", "A", "1"},
        {"section letter case", "[keys]\nA=1", "Keys", "A", "<default>"},
        {"next section ends the search", "[Keys]\n[Other]\nA=1", "Keys", "A", "<default>"},
        {"short bracket line is no header", "[]\nA=1", "", "A", "1"},
        {"bracket without close is no header", "[General\nA=1", "", "A", "1"},
        {"CR LF file", "X=0\r\nEnabled=1\r\n", "", "Enabled", "1"},
        {"LF CR file", "X=0\n\rEnabled=1\n\r", "", "Enabled", "1"},
        {"NUL in a line", std::string("Ena\0bled=1", 10), "", "Enabled", "1"},
        {"last line without a line end", "A=1\nEnabled=3", "", "Enabled", "3"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TSettingsFile file = Load(c.content);
        EXPECT_EQ(file.ReadValue(c.section, c.key, "<default>"), c.value);
    }
}

// Joins lookup and conversion: the blank kept at the end of "15 " does no harm to the number, but
// a blank before the equals sign hides the key and the answer becomes 0.
TEST_F(SettingsFileTest, ReadIntegerOfTheAgentsFiles) {
    EXPECT_EQ(Load("Enabled=1\r\n").ReadInteger(kEnabledKey), 1);
    EXPECT_EQ(Load("Enabled = 1\r\n").ReadInteger(kEnabledKey), 0);
    EXPECT_EQ(Load("ComPort=15 \r\n").ReadInteger(kComPortKey), 15);
    EXPECT_EQ(Load("ComPort=1a").ReadInteger(kComPortKey), 0);
    EXPECT_EQ(Load("ComPort=").ReadInteger(kComPortKey), 0);
    EXPECT_EQ(Load("Other=4").ReadInteger(kComPortKey), 0);
    EXPECT_EQ(Load("").ReadString(kComPortKey, "d"), "d");
}

// A missing file behaves like an empty one: the constructor reports nothing and each read gives
// its default.
TEST_F(SettingsFileTest, MissingFileGivesDefaults) {
    const TSettingsFile file("pinpad.ini", fs);
    EXPECT_EQ(file.Content().Length(), 0u);
    EXPECT_EQ(file.ReadInteger(kComPortKey), 0);
    EXPECT_EQ(file.ReadString("Key", "fallback"), "fallback");
}

// A new reader must see the new content, so nothing may be cached from one reader to the next.
TEST_F(SettingsFileTest, EditedFileIsSeenByTheNextReader) {
    EXPECT_EQ(Load("Enabled=0").ReadInteger(kEnabledKey), 0);
    EXPECT_EQ(Load("Enabled=1").ReadInteger(kEnabledKey), 1);
}

struct OddSettingsCase {
    const char* name;
    OddFileKind kind;
};

// A settings name that is no regular file reads as a missing file, without waiting on it.
TEST_F(SettingsFileTest, AnythingButARegularFileReadsAsMissing) {
    const OddSettingsCase cases[] = {
        {"FIFO", OddFileKind::kFifo},
        {"directory", OddFileKind::kDirectory},
        {"socket", OddFileKind::kSocket},
        {"link loop", OddFileKind::kLinkLoop},
    };
    for (const OddSettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory odd;
        TPosixFileSystem oddFs = TPosixFileSystem::RootedAt(odd.Path());
        MakeOddFile(odd.PathOf("agent.ini"), c.kind);
        TSettingsFile::TState state = TSettingsFile::TState::kRead;
        int32_t enabled = -1;
        ASSERT_TRUE(FinishesWithin(
            2000,
            [&] {
                const TSettingsFile file("agent.ini", oddFs);
                state = file.State();
                enabled = file.ReadInteger(kEnabledKey);
            },
            c.kind == OddFileKind::kFifo ? odd.PathOf("agent.ini") : ""));
        EXPECT_EQ(state, TSettingsFile::TState::kMissing);
        EXPECT_EQ(enabled, 0);
    }
    EXPECT_EQ(TSettingsFile("agent.ini", fs).State(), TSettingsFile::TState::kMissing);
    EXPECT_EQ(Load("Enabled=1").State(), TSettingsFile::TState::kRead);
}

TEST_F(SettingsFileTest, OnlyTheFirst64KiBAreRead) {
    const uint32_t cap = TSettingsFile::kMaxSettingsBytes;
    std::string big = "Enabled=1\r\n";
    big.resize(cap, 'x');
    big += "\r\nComPort=7\r\n";
    const TSettingsFile cut = Load(big);
    EXPECT_TRUE(cut.Cut());
    EXPECT_EQ(cut.State(), TSettingsFile::TState::kRead);
    EXPECT_EQ(cut.Content().Length(), cap);
    EXPECT_EQ(cut.ReadInteger(kEnabledKey), 1);
    EXPECT_EQ(cut.ReadInteger(kComPortKey), 0) << "the key past the cap is ignored";

    std::string exact = "ComPort=7\n";
    exact.resize(cap, ';');
    const TSettingsFile whole = Load(exact);
    EXPECT_FALSE(whole.Cut());
    EXPECT_EQ(whole.ReadInteger(kComPortKey), 7);
}

TEST_F(SettingsFileTest, ReadingARealFileTakesWellUnderAMillisecond) {
    dir.WriteFile("agent.ini", "; agent\r\nEnabled=1\r\n[Other]\r\nKey=2\r\n");
    constexpr int kReads = 200;
    int enabled = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        enabled += TSettingsFile("agent.ini", fs).ReadInteger(kEnabledKey);
    }
    const auto each = (std::chrono::steady_clock::now() - start) / kReads;
    EXPECT_EQ(enabled, kReads);
    EXPECT_LT(each, std::chrono::milliseconds(1));
}

TEST(SettingsFileStateTest, AFileThatIsThereButCannotBeOpenedIsUnreadable) {
    for (int cause : {EACCES, EMFILE, ENFILE, EIO}) {
        FailingFileSystem failing(cause);
        const TSettingsFile file("agent.ini", failing);
        EXPECT_EQ(file.State(), TSettingsFile::TState::kUnreadable) << cause;
        EXPECT_EQ(file.ReadInteger(kEnabledKey), 0);
    }
    FailingFileSystem missing(ENOENT);
    EXPECT_EQ(TSettingsFile("agent.ini", missing).State(), TSettingsFile::TState::kMissing);
}

// A file whose Size and Read answer as the test says.
class ScriptedFile : public IFileReadable {
  public:
    ScriptedFile(int32_t size, std::vector<int32_t> reads)
        : size_(size), reads_(std::move(reads)) {}
    int32_t Read(uint8_t* buffer, int32_t count) override {
        if (next_ >= reads_.size()) {
            return 0;
        }
        const int32_t n = reads_[next_++];
        for (int32_t i = 0; i < n && i < count; ++i) {
            buffer[i] = static_cast<uint8_t>('a' + position_++);
        }
        return n;
    }
    // Seek fails and Tell stays at 0, so loading has to manage with Size and Read.
    int32_t Seek(int32_t) override { return -1; }
    int32_t Tell() override { return 0; }
    int32_t Size() override { return size_; }

  private:
    int32_t size_;
    std::vector<int32_t> reads_;
    size_t next_ = 0;
    int32_t position_ = 0;
};

struct LoadCase {
    const char* name;
    int32_t size;
    std::vector<int32_t> reads;
    std::string content;
    TLoadOutcome outcome = TLoadOutcome::kWhole;
    uint32_t limit = UINT32_MAX;
};

TEST(LoadFromFileTest, SizesAndReadsAsTheyCome) {
    const LoadCase cases[] = {
        {"whole file in one read", 4, {4}, "abcd"},
        {"short reads are continued", 5, {2, 1, 2}, "abcde"},
        {"file shorter than its size", 6, {3, 0}, "abc"},
        {"size error", -1, {4}, "", TLoadOutcome::kFailed},
        {"empty file", 0, {}, ""},
        {"read error", 4, {-1}, "", TLoadOutcome::kFailed},
        {"read error after a short read", 4, {2, -1}, "", TLoadOutcome::kFailed},
        {"read answering more than asked", 2, {3}, "", TLoadOutcome::kFailed},
        {"longer than the limit", 10, {3, 1}, "abcd", TLoadOutcome::kCut, 4},
        {"as long as the limit", 4, {4}, "abcd", TLoadOutcome::kWhole, 4},
        {"limit 0", 4, {4}, "", TLoadOutcome::kCut, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFile file(c.size, c.reads);
        TBuffer out(reinterpret_cast<const uint8_t*>("old"), 3);
        EXPECT_EQ(LoadFromFile(file, out, c.limit), c.outcome);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Length()), c.content);
    }
}

}  // namespace
