/*
 * Runs the file logger against a temporary directory and compares the resulting log byte for byte.
 * A fixed clock makes the head of each record predictable. The tests cover plain appending, the
 * cases where a record is dropped without a report, and the cutting of a log that has reached its
 * limit, which goes through a scratch file named tmpflnm. A file system with short reads checks
 * the copying done during such a cut.
 */
#include "agent/platform/logger_to_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "agent/platform/posix_file_system.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

TResult FixedClock(uint32_t* date, uint32_t* time) {
    *date = 20260307;
    *time = 140509;
    return TResult::Success();
}

class LoggerToFileTest : public ::testing::Test {
  protected:
    TLoggerToFile MakeLogger(uint32_t maximumSize = 0) {
        TLoggerToFile logger("CommLog3.txt", &fileSystem_, maximumSize);
        logger.SetClock(FixedClock);
        return logger;
    }

    // The directory must be declared before the file system, which is rooted at its path during
    // construction. Loggers keep working on a pointer to the file system, so they must not outlive
    // the fixture.
    TempDirectory dir_;
    TPosixFileSystem fileSystem_ = TPosixFileSystem::RootedAt(dir_.Path());
};

TEST_F(LoggerToFileTest, AppendsOneRecordPerCall) {
    TLoggerToFile logger = MakeLogger();
    logger.Log(kLogConnected);
    const uint8_t sent[] = {0xC0, 0x41, 0x01};
    logger.Log(kLogSent, sent, sizeof sent);
    logger.Log(kLogDisconnected);
    // Three bytes take 9 characters of hex and 38 blanks up to the "|", then 3 characters of text
    // and 13 blanks. The literal is split after \xC0 because the A that follows is a hex digit and
    // would be read as part of the escape.
    const std::string expected =
        "07.03 14:05:09 Connected \r\n"
        "07.03 14:05:09 >C0 41 01 " +
        std::string(38, ' ') +
        "|\xC0"
        "A." +
        std::string(13, ' ') +
        "\r\n"
        "07.03 14:05:09 Disconnected\r\n\r\n";
    EXPECT_EQ(dir_.ReadFile("CommLog3.txt"), expected);
}

TEST_F(LoggerToFileTest, NewLogFileIsReadableByItsOwnerOnly) {
    TLoggerToFile logger = MakeLogger();
    // With the mask at 0 the mode on disk is exactly the one asked for at creation. Under a mask
    // such as 077 a file created with 0666 would also end up as 0600 and the test would prove
    // nothing.
    const mode_t previous = umask(0);
    logger.Log(kLogConnected);
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(dir_.PathOf("CommLog3.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Without a file system the logger gives up before it asks the clock, so logging that is switched
// off costs no clock call.
TEST_F(LoggerToFileTest, NoFileSystemWritesNothing) {
    TLoggerToFile logger("CommLog3.txt", nullptr, 0);
    bool asked = false;
    logger.SetClock([&](uint32_t* date, uint32_t* time) {
        asked = true;
        return FixedClock(date, time);
    });
    logger.Log(kLogConnected);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(dir_.Exists("CommLog3.txt"));
}

// A record without a valid time is not written at all, and the log file is not even created.
TEST_F(LoggerToFileTest, FailedClockDropsTheRecord) {
    TLoggerToFile logger("CommLog3.txt", &fileSystem_, 0);
    logger.SetClock([](uint32_t*, uint32_t*) { return TResult(kResultNotSupported); });
    logger.Log(kLogConnected);
    EXPECT_FALSE(dir_.Exists("CommLog3.txt"));
}

// Log returns nothing to its caller, and a missing directory is not created on the way.
TEST_F(LoggerToFileTest, UnwritableLogIsDroppedSilently) {
    TLoggerToFile logger("missing/CommLog3.txt", &fileSystem_, 0);
    logger.SetClock(FixedClock);
    logger.Log(kLogConnected);
    EXPECT_FALSE(dir_.Exists("missing"));
}

TEST_F(LoggerToFileTest, LongNamesAreCutTo255Characters) {
    const TLoggerToFile logger(std::string(300, 'x'), &fileSystem_, 0);
    EXPECT_EQ(logger.LogFileName(), std::string(255, 'x'));
}

// The letters run from a to z and start again, so a tail cut at a slightly wrong offset differs
// from the expected one.
std::string NumberedBytes(size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        bytes += static_cast<char>('a' + i % 26);
    }
    return bytes;
}

struct CutCase {
    const char* name;
    uint32_t maximumSize;
    size_t fileSize;
    size_t keptBytes;  // the old file's last bytes left before the new record
};

class CutLogFileTest : public LoggerToFileTest, public ::testing::WithParamInterface<CutCase> {};

// The cut happens before the append, and the new record comes on top of the kept bytes. With 1200
// old bytes and 500 kept, the old content goes on from offset 700. The scratch file must be gone
// afterwards.
TEST_P(CutLogFileTest, KeepsTheLastHalfOfTheLimit) {
    const CutCase& row = GetParam();
    const std::string old = NumberedBytes(row.fileSize);
    dir_.WriteFile("CommLog3.txt", old);
    TLoggerToFile logger = MakeLogger(row.maximumSize);
    logger.Log(kLogError);
    const std::string expected =
        old.substr(old.size() - row.keptBytes) + "07.03 14:05:09 Error \r\n";
    EXPECT_EQ(dir_.ReadFile("CommLog3.txt"), expected);
    EXPECT_FALSE(dir_.Exists("tmpflnm"));
}

// A log is cut once its size reaches the limit, and then keeps limit / 2 bytes, rounded down: 1001
// keeps 500. At 999 of 1000 nothing is cut although the 23 bytes of the new record take the file
// to 1022, so the limit is not a hard ceiling. A limit of 0 turns cutting off.
INSTANTIATE_TEST_SUITE_P(Sizes, CutLogFileTest,
                         ::testing::Values(CutCase{"over_the_limit", 1000, 1200, 500},
                                           CutCase{"at_the_limit", 1000, 1000, 500},
                                           CutCase{"below_the_limit", 1000, 999, 999},
                                           CutCase{"odd_limit", 1001, 1500, 500},
                                           CutCase{"several_pieces", 5000, 7000, 2500},
                                           CutCase{"no_limit", 0, 5000, 5000}),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             return std::string(info.param.name);
                         });

// A scratch file left by an earlier run must not end up in the log.
TEST_F(LoggerToFileTest, CutIgnoresAStaleScratchFile) {
    dir_.WriteFile("tmpflnm", "stale bytes");
    const std::string old = NumberedBytes(1200);
    dir_.WriteFile("CommLog3.txt", old);
    TLoggerToFile logger = MakeLogger(1000);
    logger.Log(kLogError);
    EXPECT_EQ(dir_.ReadFile("CommLog3.txt"), old.substr(700) + "07.03 14:05:09 Error \r\n");
}

// The log file system with reads of the scratch file cut short, as a pipe or a network
// file system may answer.
class ShortReadFileSystem : public TPCFileSystem {
  public:
    explicit ShortReadFileSystem(const std::string& directory)
        : TPCFileSystem(directory), sizes_(TPosixFileSystem::RootedAt(directory)) {}

    uint32_t FreeSpaceKB() override { return sizes_.FreeSpaceKB(); }
    uint32_t FileSize(const std::string& name) override { return sizes_.FileSize(name); }
    // The wrapper takes ownership of the opened file and deletes it with itself. A failed open
    // must stay null, or the caller would read through a wrapper around nothing.
    IFileReadable* OpenRead(const std::string& name) override {
        IFileReadable* file = TPCFileSystem::OpenRead(name);
        return file ? new ShortReads(file) : nullptr;
    }

  private:
    class ShortReads : public IFileReadable {
      public:
        explicit ShortReads(IFileReadable* file) : file_(file) {}
        // Giving fewer bytes than asked is a valid answer and not the end of the file.
        int32_t Read(uint8_t* buffer, int32_t count) override {
            return file_->Read(buffer, count < 7 ? count : 7);
        }
        int32_t Seek(int32_t position) override { return file_->Seek(position); }
        int32_t Tell() override { return file_->Tell(); }
        int32_t Size() override { return file_->Size(); }

      private:
        std::unique_ptr<IFileReadable> file_;
    };

    TPosixFileSystem sizes_;
};

// Each piece is written with the count its read returned, not the count asked for.
TEST(CutLogFileShortReadTest, WritesExactlyWhatEachReadReturned) {
    TempDirectory dir;
    ShortReadFileSystem fileSystem(dir.Path());
    const std::string old = NumberedBytes(2400);
    dir.WriteFile("CommLog3.txt", old);
    TLoggerToFile logger("CommLog3.txt", &fileSystem, 2000);
    logger.SetClock(FixedClock);
    logger.Log(kLogError);
    EXPECT_EQ(dir.ReadFile("CommLog3.txt"), old.substr(1400) + "07.03 14:05:09 Error \r\n");
    EXPECT_FALSE(dir.Exists("tmpflnm"));
}

}  // namespace
