// Whole-file writes: the new content in place on success; on any failure the old file as it was
// and nothing left beside it.

#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/tests/file_size_limit.h"
#include "core/tests/support/external_tool.h"

namespace {

using coretest::TempDir;

// Built from the byte range, so zero bytes inside the file survive the comparison.
std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = coretest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    coretest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int Write(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, text.data(), text.size());
}

size_t EntryCount(const std::string& directory) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                             std::filesystem::directory_iterator()));
}

// The mask drops the file-type bits and keeps the permission, set-id and sticky bits, so the
// result compares directly with values such as 0640.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info));
    return info.st_mode & 07777;
}

// Each test gets its own folder, so counting its entries reveals a temporary file left behind.
class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("data.bin");
        // A fixed mask makes the expected mode of a new file independent of the caller's shell:
        // 0666 without 022 is 0644. It is process-wide, hence the restore in TearDown.
        savedMask_ = ::umask(022);
    }
    void TearDown() override { ::umask(savedMask_); }
    // Mode 0640 differs from the 0644 of a new file, so a replacement that lost the old
    // permissions would show.
    void WriteOld() {
        WriteText(path_, "previous content");
        ::chmod(path_.c_str(), 0640);
    }
    void ExpectOldFileIntact() {
        EXPECT_EQ("previous content", ReadText(path_));
        EXPECT_EQ(0640u, ModeOf(path_));
        EXPECT_EQ(1u, EntryCount(dir_.Path()));
    }
    TempDir dir_;
    std::string path_;
    mode_t savedMask_ = 0;
};

TEST_F(AtomicFile, NewFileGetsTheBytesAndTheDefaultPermissions) {
    // The explicit length 6 is needed: without it the string would end at the zero byte after "a".
    std::string bytes("a\0b\r\n\xFF", 6);
    ASSERT_EQ(0, Write(path_, bytes));
    EXPECT_EQ(bytes, ReadText(path_));
    EXPECT_EQ(0644u, ModeOf(path_));
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    WriteOld();
    ASSERT_EQ(0, Write(path_, "new"));
    EXPECT_EQ("new", ReadText(path_));
    EXPECT_EQ(0640u, ModeOf(path_));
    // Empty content is a valid write and must leave an empty file, not the earlier "new".
    ASSERT_EQ(0, Write(path_, ""));
    EXPECT_EQ("", ReadText(path_));
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFile, RelativePathInTheWorkingDirectory) {
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    int result = Write("relative.bin", "x");
    // Restored before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would run in the wrong folder.
    std::filesystem::current_path(saved);
    ASSERT_EQ(0, result);
    EXPECT_EQ("x", ReadText(dir_.File("relative.bin")));
}

// The link stays a link; the file it names gets the content.
TEST_F(AtomicFile, SymbolicLinkIsFollowed) {
    WriteOld();
    std::string link = dir_.File("link.bin");
    // The target is relative and so resolves against the link's own folder, not the working
    // directory.
    ASSERT_EQ(0, ::symlink("data.bin", link.c_str()));
    ASSERT_EQ(0, Write(link, "through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("through the link", ReadText(path_));
    EXPECT_EQ(0640u, ModeOf(path_));
    // The two entries are the data file and the link.
    EXPECT_EQ(2u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFile, DeviceIsWrittenInPlace) {
    // A device cannot be swapped for a regular file without losing it, so success here means the
    // bytes went to the device itself.
    EXPECT_EQ(0, Write("/dev/null", "discarded"));
}

TEST_F(AtomicFile, MissingFolderFails) {
    EXPECT_EQ(ENOENT, Write(dir_.File("absent/data.bin"), "x"));
    EXPECT_EQ(0u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFile, EmptyPathFails) {
    std::filesystem::path saved = std::filesystem::current_path();
    // With the temporary folder as working directory, a stray file made from the empty path would
    // land where the count below sees it.
    std::filesystem::current_path(dir_.Path());
    int result = Write("", "x");
    std::filesystem::current_path(saved);
    EXPECT_EQ(ENOENT, result);
    EXPECT_EQ(0u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFile, FolderIsNotReplaced) {
    std::string folder = dir_.File("folder");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(EISDIR, Write(folder, "x"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The single entry is the folder itself.
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}

// A write the file system refuses (here: beyond the file-size limit, as on a full disk).
TEST_F(AtomicFile, RefusedWriteKeepsTheOldFile) {
    WriteOld();
    std::string big(64 * 1024, 'x');
    int result = 0;
    // 64 KiB against a limit of 4096 bytes makes the write fail partway, after some content could
    // already have been stored.
    WithFileSizeLimit(4096, [&] { result = Write(path_, big); });
    EXPECT_EQ(EFBIG, result);
    ExpectOldFileIntact();
}

// Although the folder would allow replacing it, a file the user may not write stays as it is.
TEST_F(AtomicFile, FileTheUserMayNotWriteIsRefused) {
    WriteOld();
    ::chmod(path_.c_str(), 0444);
    if (::geteuid() != 0) {
        EXPECT_EQ(EACCES, Write(path_, "x"));
    } else {
        // Root may write every file: try as an unprivileged user in a child process.
        ::chmod(dir_.Path().c_str(), 0777);
        // The parent keeps its privileges and does the checks; the child drops its own for good
        // and reports through its exit status.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. Status 100 means the switch failed, 101 that the write gave another
            // result than EACCES. _exit keeps the child from running the parent's test cleanup.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(100);
            }
            ::_exit(Write(path_, "x") == EACCES ? 0 : 101);
        }
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    EXPECT_EQ("previous content", ReadText(path_));
    EXPECT_EQ(0444u, ModeOf(path_));
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}

}  // namespace

// The streaming form: content written in pieces of every size around its buffer replaces the
// file only on Commit; a writer given up, or refused a write, leaves the old file as it was.
class AtomicFileWriter : public AtomicFile {
  protected:
    // Pieces of 1, 1000 and 70,000 bytes: smaller and larger than the writer's buffer.
    static std::string Pieces(TAtomicFileWriter& writer) {
        std::string all;
        for (size_t size : {size_t{1}, size_t{1000}, size_t{70000}, size_t{1}, size_t{65535}}) {
            std::string piece(size, static_cast<char>('a' + all.size() % 26));
            writer.Write(piece.data(), piece.size());
            all += piece;
        }
        return all;
    }
};

TEST_F(AtomicFileWriter, PiecesBecomeTheFileOnCommit) {
    WriteOld();
    TAtomicFileWriter writer;
    ASSERT_EQ(0, writer.Open(path_));
    const std::string all = Pieces(writer);
    EXPECT_EQ("previous content", ReadText(path_));
    ASSERT_EQ(0, writer.Commit());
    EXPECT_EQ(all, ReadText(path_));
    EXPECT_EQ(0640u, ModeOf(path_));
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFileWriter, WriterGivenUpLeavesTheOldFile) {
    WriteOld();
    {
        TAtomicFileWriter writer;
        ASSERT_EQ(0, writer.Open(path_));
        Pieces(writer);
        EXPECT_EQ(2u, EntryCount(dir_.Path()));
    }
    ExpectOldFileIntact();
}

TEST_F(AtomicFileWriter, RefusedWriteIsKeptAndReportedByCommit) {
    WriteOld();
    int written = -1;
    int committed = -1;
    WithFileSizeLimit(4096, [&] {
        TAtomicFileWriter writer;
        ASSERT_EQ(0, writer.Open(path_));
        Pieces(writer);
        written = writer.Error();
        committed = writer.Commit();
    });
    EXPECT_EQ(EFBIG, written);
    EXPECT_EQ(EFBIG, committed);
    ExpectOldFileIntact();
}

TEST_F(AtomicFileWriter, FullDeviceFailsTheCommit) {
    TAtomicFileWriter writer;
    ASSERT_EQ(0, writer.Open("/dev/full"));
    writer.Write("x", 1);
    EXPECT_EQ(ENOSPC, writer.Commit());
}

TEST_F(AtomicFileWriter, FailedOpenFailsEveryLaterStep) {
    TAtomicFileWriter writer;
    EXPECT_EQ(ENOENT, writer.Open(dir_.File("absent/data.bin")));
    writer.Write("x", 1);
    EXPECT_EQ(ENOENT, writer.Commit());
    EXPECT_EQ(0u, EntryCount(dir_.Path()));
}

TEST_F(AtomicFileWriter, NothingWrittenGivesAnEmptyFile) {
    WriteOld();
    TAtomicFileWriter writer;
    ASSERT_EQ(0, writer.Open(path_));
    writer.Write(nullptr, 0);
    ASSERT_EQ(0, writer.Commit());
    EXPECT_EQ("", ReadText(path_));
    EXPECT_EQ(1u, EntryCount(dir_.Path()));
}
