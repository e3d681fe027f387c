// Writing files: a failed write is reported and changes nothing (the old file, the document's
// states, the exit code); links, permissions and special files are handled as a user expects.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/form/parameter_files.h"
#include "editor/tests/support/file_fixture.h"
#include "editor/files/whole_file.h"

namespace {

// Lets writes beyond `bytes` fail (EFBIG) for the scope, as on a nearly full disk.
class TFileSizeLimit {
  public:
    // Past the limit the kernel also raises SIGXFSZ, whose default action ends the process. It is
    // ignored before the limit drops, so that a write returns an error the code under test can
    // report.
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. A process without privileges may raise its soft limit again
        // up to the hard one, but could not raise a lowered hard limit, and the destructor's
        // restore would fail.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        // The limit goes back first, so no write can meet the small limit while SIGXFSZ has its
        // old handling again.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// stat follows links, so this describes the final target. It shows that a save did not put a
// regular file in the device's place.
bool IsCharacterDevice(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

// Directory iteration has no defined order; sorting lets two listings be compared with ==.
std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class WriteFailure : public TFileFixture, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        LoadParameters(FilesParameterSet());
        form.DocumentModified = true;
        form.ApplicationTag = -1;
        form.sdFile.filterIndex = GetParam();
    }
    // The name a type writes: binary for type 1, legacy XML for type 3, the XML parameter file
    // for type 4.
    std::string Name(const std::string& base) const {
        return base + (GetParam() == 1 ? ".tlv" : ".xml");
    }
};

TEST_P(WriteFailure, FullDiskIsReportedAndChangesNothing) {
    // A link lets the legacy format (which needs an .xml name) reach the device too.
    const std::string path = TempPath(Name("full"));
    ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
    form.odFile.fileName = path;
    try {
        form.FileSaveActionExecute();
        FAIL() << "a write to /dev/full succeeded";
    } catch (const EPlainException& e) {
        // The message names the file and the cause.
        EXPECT_NE(std::string(e.what()).find(path + "': на диске нет места"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(IsCharacterDevice("/dev/full"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_EQ(form.ApplicationTag, -1);
    EXPECT_EQ(form.odFile.fileName, path);
}

TEST_P(WriteFailure, FailedWriteKeepsTheOldFile) {
    const TBytes old = {'o', 'l', 'd'};
    const std::string path = WriteFile(Name("set"), old);
    const std::vector<std::string> before = FilesIn(tempDir);
    form.odFile.fileName = path;
    {
        TFileSizeLimit limit(64);
        EXPECT_THROW(form.FileSaveActionExecute(), EPlainException);
    }
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FilesIn(tempDir), before);  // no temporary file left behind
    EXPECT_TRUE(form.DocumentModified);
    EXPECT_EQ(form.ApplicationTag, -1);
}

TEST_P(WriteFailure, MissingFolderIsReported) {
    form.odFile.fileName = TempPath("no/such/" + Name("set"));
    try {
        form.FileSaveActionExecute();
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_NE(std::string(e.what()).find("': нет такого файла или папки"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(form.ApplicationTag, -1);
    EXPECT_TRUE(form.DocumentModified);
}

TEST_P(WriteFailure, ReplacingKeepsPermissionsAndLinks) {
    const std::string target = WriteFile(Name("target"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = TempPath(Name("link"));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    form.odFile.fileName = link;
    form.FileSaveActionExecute();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(SniffFormat(target),
              GetParam() == 1 ? "binary" : GetParam() == 3 ? "legacy" : "xml");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(form.ApplicationTag, 0);
    EXPECT_FALSE(form.DocumentModified);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, WriteFailure,
                         ::testing::Values(1, kLegacyXmlFilterIndex, kParameterXmlFilterIndex),
                         [](const auto& info) {
                             return std::string(info.param == 1   ? "Binary"
                                                : info.param == 3 ? "Legacy"
                                                                  : "XmlParameterFile");
                         });

class XmlParameterWrite : public TFileFixture {};

TEST_F(XmlParameterWrite, FailureIsReported) {
    LoadParameters(FilesParameterSet());
    form.ApplicationTag = -1;
    const std::string path = TempPath("no/such/set.xml");
    try {
        form.SaveDocumentFile(path, kParameterXmlFilterIndex);
        FAIL();
    } catch (const EPlainException& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    EXPECT_EQ(form.ApplicationTag, -1);
}

TEST_F(XmlParameterWrite, DeletedItemsAreInNoFile) {
    // The middle item has an empty value and must be missing from both files, while its neighbours
    // keep their order.
    LoadParameters(Cat({Tlv(0xDF8102, U16(5)), Tlv(0xDF8103, {}), Tlv(0xDF8121, U32(1))}));
    const TBytes kept = Cat({Tlv(0xDF8102, U16(5)), Tlv(0xDF8121, U32(1))});
    for (const char* name : {"d.tlv", "d.xml"}) {
        const std::string path = TempPath(name);
        // name[2] is the first letter after the dot: 't' in "d.tlv" selects type 1, 'x' in "d.xml"
        // the XML filter index.
        form.SaveDocumentFile(path, name[2] == 't' ? 1 : kParameterXmlFilterIndex);
        MemoryStream stream;
        // Reading through the form turns either format back into TLV bytes, so one expected value
        // serves both.
        form.ReadDocumentFile(path, stream);
        EXPECT_EQ(ToHex(stream.Bytes()), ToHex(kept)) << name;
    }
}

TEST(WholeFile, WritesAndReadsBack) {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/whole_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/file.bin";
    const std::string first = "first content";
    WriteWholeFile(path, first.data(), first.size());
    // Shorter than the first content on purpose: overwriting without truncation would read back as
    // "2irst content".
    const std::string second = "2";
    WriteWholeFile(path, second.data(), second.size());
    MemoryStream stream;
    LoadWholeFile(path, stream);
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "2");
    std::filesystem::remove_all(pattern);
}

}  // namespace
