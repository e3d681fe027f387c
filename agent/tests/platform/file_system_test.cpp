#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "agent/platform/posix_file_system.h"
#include "agent/tests/platform/support/odd_files.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

class FileSystemTest : public ::testing::Test {
  protected:
    TempDirectory dir;
    // Declared after dir because members are initialised in order of declaration and this one
    // needs the directory's path.
    TPosixFileSystem fs = TPosixFileSystem::RootedAt(dir.Path());

    std::string ReadAll(const std::string& name) { return dir.ReadFile(name); }

    // A failed ASSERT here leaves this helper but not the test that called it.
    void WriteThrough(IFileWritable& file, const std::string& text) {
        ASSERT_EQ(file.Write(reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int32_t>(text.size())),
                  static_cast<int32_t>(text.size()));
    }
};

TEST_F(FileSystemTest, MakePathJoinsWithASlashUnlessTheBaseIsEmpty) {
    EXPECT_EQ(TPosixFileSystem::RootedAt("").MakePath("agent.ini"), "agent.ini");
    // The base is taken as it stands: its backslash is kept and a forward slash is still used for
    // the join.
    EXPECT_EQ(TPosixFileSystem::RootedAt("C:\\agent").MakePath("agent.ini"), "C:\\agent/agent.ini");
    EXPECT_EQ(fs.MakePath("x"), dir.Path() + "/x");
}

TEST_F(FileSystemTest, DefaultRootIsTheExecutablesDirectory) {
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // Cutting at the last slash leaves the directory without a trailing slash, which is why a
    // relative base is expected after "/".
    EXPECT_EQ(TPosixFileSystem().BasePath(), exe.substr(0, exe.rfind('/')));
    EXPECT_EQ(TPosixFileSystem("logs").BasePath(), exe.substr(0, exe.rfind('/')) + "/logs");
}

struct OpenCase {
    const char* name;
    uint32_t flags;
    bool existing;  // "old" is there before the open
    bool opens;
    const char* after;  // content after writing "new" (nullptr: no file)
};

// The first of 0x08, 0x10, 0x04, 0x02 that is set decides; flags are combined with OR, so
// write (0x02) alone never creates.
TEST_F(FileSystemTest, OpenFlags) {
    const OpenCase cases[] = {
        {"truncate, existing", kOpenTruncate, true, true, "new"},
        {"truncate, missing", kOpenTruncate, false, true, "new"},
        {"append, existing", kOpenAppend, true, true, "oldnew"},
        {"append, missing", kOpenAppend, false, true, "new"},
        {"create, existing", kOpenCreate, true, true, "new"},
        {"create, missing", kOpenCreate, false, true, "new"},
        {"write, existing", kOpenWrite, true, true, "new"},
        {"write, missing", kOpenWrite, false, false, nullptr},
        {"no flags, missing", 0, false, false, nullptr},
        {"truncate beats append", kOpenTruncate | kOpenAppend, true, true, "new"},
        {"append beats create", kOpenAppend | kOpenCreate, true, true, "oldnew"},
    };
    int index = 0;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each row keeps a file left by one case from turning a "missing" case into
        // an existing one.
        const std::string name = "file" + std::to_string(index++);
        if (c.existing) {
            dir.WriteFile(name, "old");
        }
        std::unique_ptr<IFileWritable> file(fs.OpenWrite(name, c.flags));
        ASSERT_EQ(file != nullptr, c.opens);
        if (!file) {
            EXPECT_EQ(fs.LastResult().Code(), kResultFileOpenFailed);
            // The cause holds the system's reason, while the outer code says which operation
            // failed.
            EXPECT_EQ(fs.LastResult().Cause().Code(), ENOENT);
            EXPECT_FALSE(dir.Exists(name));
            continue;
        }
        WriteThrough(*file, "new");
        // Destroying the file object ends its use of the file before the content is read back.
        file.reset();
        // Rows whose after is nullptr have opens set to false and have left the loop body above,
        // so no string is compared with a null pointer here.
        EXPECT_EQ(ReadAll(name), c.after);
    }
}

TEST_F(FileSystemTest, OpenReadDoesNotCreateAndCannotWrite) {
    EXPECT_EQ(fs.OpenRead("missing"), nullptr);
    EXPECT_EQ(fs.LastResult().Code(), kResultFileOpenFailed);
    dir.WriteFile("present", "abc");
    std::unique_ptr<IFileReadable> file(fs.OpenRead("present"));
    ASSERT_NE(file, nullptr);
    uint8_t bytes[8];
    EXPECT_EQ(file->Read(bytes, 8), 3);
    // At the end of the file a read returns 0, which keeps it apart from the -1 of an error.
    EXPECT_EQ(file->Read(bytes, 8), 0);
    // The object from OpenRead also implements the writable interface, so the cast succeeds and it
    // is the write itself that must fail.
    auto* writable = dynamic_cast<IFileWritable*>(file.get());
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(writable->Write(bytes, 1), -1);
}

struct OddReadCase {
    const char* name;
    OddFileKind kind;
    int cause;
};

// Only regular files are opened for reading, and nothing waits: a FIFO without a writer
// would otherwise hold the open for ever.
TEST_F(FileSystemTest, OpenReadRefusesAnythingButARegularFileAtOnce) {
    const OddReadCase cases[] = {
        {"FIFO", OddFileKind::kFifo, ENODEV},
        {"directory", OddFileKind::kDirectory, EISDIR},
        {"socket", OddFileKind::kSocket, ENXIO},
        {"link loop", OddFileKind::kLinkLoop, ELOOP},
    };
    for (const OddReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("odd-") + std::to_string(static_cast<int>(c.kind));
        MakeOddFile(dir.PathOf(name), c.kind);
        IFileReadable* file = nullptr;
        ASSERT_TRUE(FinishesWithin(2000, [&] { file = fs.OpenRead(name); },
                                   c.kind == OddFileKind::kFifo ? dir.PathOf(name) : ""));
        delete file;
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(fs.LastResult().Code(), kResultFileOpenFailed);
        EXPECT_EQ(fs.LastResult().Cause().Code(), c.cause);
        EXPECT_TRUE(OpenFailedForAbsence(fs.LastResult()));
    }
}

TEST(OpenFailedForAbsenceTest, OnlyCausesThatMeanNoRegularFile) {
    for (int absent : {ENOENT, ENOTDIR, ELOOP, EISDIR, ENODEV, ENXIO}) {
        EXPECT_TRUE(OpenFailedForAbsence(ErrorWithCause(kResultFileOpenFailed, absent))) << absent;
    }
    for (int there : {EACCES, EPERM, EMFILE, ENFILE, EIO, ENOMEM, EINTR}) {
        EXPECT_FALSE(OpenFailedForAbsence(ErrorWithCause(kResultFileOpenFailed, there))) << there;
    }
}

TEST_F(FileSystemTest, NewFilesAreNotExecutable) {
    // The umask would strip bits from the requested mode. It belongs to the whole process, so it
    // is put back before the first ASSERT, which could leave the test early.
    const mode_t old = umask(0);
    std::unique_ptr<IFileWritable> plain(fs.OpenWrite("agent.new.new", kOpenCreate));
    // The mode applies to files created from now on; the file opened above keeps 0666.
    fs.SetNewFileMode(0600);
    std::unique_ptr<IFileWritable> secret(fs.OpenWrite("log.txt", kOpenAppend));
    umask(old);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(secret, nullptr);
    struct stat info {};
    ASSERT_EQ(stat(dir.PathOf("agent.new.new").c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits along with
    // set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    ASSERT_EQ(stat(dir.PathOf("log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FileSystemTest, FilePositionsAndSize) {
    dir.WriteFile("f", "0123456789");
    std::unique_ptr<IFileWritable> file(fs.OpenWrite("f", kOpenWrite));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Seek(4), 4);
    EXPECT_EQ(file->Size(), 10);
    EXPECT_EQ(file->Tell(), 4);  // Size keeps the position
    uint8_t bytes[3];
    EXPECT_EQ(file->Read(bytes, 3), 3);
    // Reading starts at 4, which confirms that asking for the size did not move the position.
    EXPECT_EQ(std::string(bytes, bytes + 3), "456");
    EXPECT_EQ(file->Seek(-1), -1);
    EXPECT_EQ(file->Read(bytes, -1), -1);
    EXPECT_EQ(fs.FileSize("f"), 10u);
    // A missing file and a directory both report 0, so a caller cannot tell them from an empty
    // file by size alone.
    EXPECT_EQ(fs.FileSize("missing"), 0u);
    EXPECT_EQ(fs.FileSize("."), 0u);
}

TEST_F(FileSystemTest, DeleteOfAMissingFileSucceeds) {
    dir.WriteFile("f", "x");
    EXPECT_TRUE(fs.Delete("f").Ok());
    EXPECT_FALSE(dir.Exists("f"));
    EXPECT_TRUE(fs.Delete("f").Ok());
    // A file that is already gone counts as deleted, and the stored result agrees with the
    // returned one.
    EXPECT_TRUE(fs.LastResult().Ok());
    ASSERT_EQ(mkdir(dir.PathOf("sub").c_str(), 0700), 0);
    const TResult failed = fs.Delete("sub");
    EXPECT_EQ(failed.Code(), kResultFileDeleteFailed);
    // Linux reports EISDIR when unlink is used on a directory, where POSIX names EPERM.
    EXPECT_EQ(failed.Cause().Code(), EISDIR);
    EXPECT_EQ(fs.LastResult().Code(), kResultFileDeleteFailed);
}

TEST_F(FileSystemTest, RenameReplacesTheTarget) {
    dir.WriteFile("from", "new");
    dir.WriteFile("to", "old");
    EXPECT_TRUE(fs.Rename("from", "to").Ok());
    EXPECT_EQ(ReadAll("to"), "new");
    EXPECT_FALSE(dir.Exists("from"));
}

TEST_F(FileSystemTest, RenameOfAMissingSourceKeepsTheTarget) {
    dir.WriteFile("to", "keep");
    const TResult failed = fs.Rename("missing", "to");
    EXPECT_EQ(failed.Code(), kResultFileRenameFailed);
    EXPECT_EQ(failed.Cause().Code(), ENOENT);
    // The target must survive a failed rename, so it may not be removed ahead of the attempt.
    EXPECT_EQ(ReadAll("to"), "keep");
    EXPECT_EQ(fs.LastResult().Code(), kResultFileRenameFailed);
}

// Only byte-equal names are a no-op: on a case-sensitive file system names differing in
// case are two files, and the rename happens.
TEST_F(FileSystemTest, RenameToTheSameNameDoesNothing) {
    dir.WriteFile("Log.txt", "a");
    EXPECT_TRUE(fs.Rename("Log.txt", "Log.txt").Ok());
    EXPECT_EQ(ReadAll("Log.txt"), "a");
    // The names differ in one letter's case, so this has to be a real rename. The checks below
    // need a case-sensitive file system.
    EXPECT_TRUE(fs.Rename("Log.txt", "log.txt").Ok());
    EXPECT_FALSE(dir.Exists("Log.txt"));
    EXPECT_EQ(ReadAll("log.txt"), "a");
}

TEST_F(FileSystemTest, FreeSpaceIsReported) {
    EXPECT_GT(fs.FreeSpaceKB(), 0u);
    EXPECT_TRUE(fs.Reserved2().Ok());
}

}  // namespace
