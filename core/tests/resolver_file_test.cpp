// Building a TlvResolver from files that are missing, unreadable, large or not parameter files,
// and reading whole files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/tag_resolver.h"
#include "core/tests/xml_test_helpers.h"
#include "core/tlv_defs.h"

using namespace xmltest;

namespace {

// Builds the description from the inside out: the record's fields, then the element definition,
// the list of definitions and the root. Data type 3 is what the tests below expect back as
// kXmlUnsigned. The padding goes into a variant case, so it makes the file larger without touching
// the identifier, name or type.
Bytes OneDefinition(uint32_t tag, const Bytes& padding = {}) {
    Bytes record = Join(
        {Item(kTagIdentifier, U32(tag)), Item(kTagName, Text("N")), Item(kTagDataType, U32(3))});
    if (!padding.empty()) {
        record = Join({record, Item(kTagVariantCase, Item(kTagVariantValue, padding))});
    }
    return Item(kTagDescriptionRoot, Item(kTagTagDefinitions, Item(kTagElementDefinition, record)));
}

// What one construction gave. The code starts at 99, which no test expects, so a call that leaves
// it unset is noticed.
struct Built {
    std::unique_ptr<ITagResolver> resolver;
    uint8_t code = 99;
    std::string err;
};

// Captures both streams around the one call, since gtest allows a single capture per stream at a
// time. Standard output is dropped; standard error is kept for the tests that compare messages
// word for word.
Built Build(const std::string& path) {
    Built built;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    built.resolver = NewTlvResolver(path, &built.code);
    testing::internal::GetCapturedStdout();
    built.err = testing::internal::GetCapturedStderr();
    return built;
}

// An empty resolver answers lookups with "untyped" and null instead of failing. The probes include
// 0x9F02, the tag that the tests of readable files do define.
void ExpectEmpty(const ITagResolver& resolver) {
    for (uint32_t tag : {0x9F02u, 0xDF8001u, 0xFF8001u, 0x5Au}) {
        EXPECT_EQ(kXmlUntyped, resolver.GetType(tag));
        EXPECT_EQ(nullptr, resolver.GetInfo(tag));
    }
}

// A missing description has its own code, 10, while ReadWholeFile answers 6 for a missing file.
// The resolver is still created, so a caller can use it without a null check.
TEST(ResolverFile, MissingFileGivesCodeTenAndAnEmptyResolver) {
    TempDir dir;
    std::string path = dir.File("korvel.tli");
    Built built = Build(path);
    ASSERT_NE(nullptr, built.resolver);
    EXPECT_EQ(10, built.code);
    EXPECT_EQ("File '" + path + "' not found\n", built.err);
    ExpectEmpty(*built.resolver);
}

TEST(ResolverFile, UnreadableFileGivesCodeSix) {
    TempDir dir;
    // A directory exists but can't be read as a file. Its message ends without a line break,
    // unlike the "not found" one.
    Built built = Build(dir.Path());
    ASSERT_NE(nullptr, built.resolver);
    EXPECT_EQ(6, built.code);
    EXPECT_EQ("Error: unable to open file " + dir.Path(), built.err);
    ExpectEmpty(*built.resolver);
}

// A description that exists but cannot be opened is code 6, not "no such file".
TEST(ResolverFile, DescriptionThatCannotBeOpenedGivesCodeSix) {
    TempDir dir;
    std::string path = dir.File("korvel.tli");
    // The link names itself, relative to its own folder, so opening it fails with ELOOP and not
    // with ENOENT.
    ASSERT_EQ(0, ::symlink("korvel.tli", path.c_str()));
    Built built = Build(path);
    ASSERT_NE(nullptr, built.resolver);
    EXPECT_EQ(6, built.code);
    EXPECT_EQ("Error: unable to open file " + path, built.err);
    ExpectEmpty(*built.resolver);
}

TEST(ResolverFile, BinaryDescription) {
    TempDir dir;
    std::string path = dir.File("korvel.tli");
    coretest::WriteFileBytes(path, OneDefinition(0x9F02));
    Built built = Build(path);
    EXPECT_EQ(0, built.code);
    EXPECT_EQ("", built.err);
    EXPECT_EQ(kXmlUnsigned, built.resolver->GetType(0x9F02));
}

// An XML file of an unsupported version is read as binary data, which holds no definitions.
TEST(ResolverFile, XmlOfANewerVersionFallsBackToBinary) {
    TempDir dir;
    std::string path = dir.File("korvel.tli");
    // The fallback counts as success: the code is 0 although the resolver ends up with no
    // definitions.
    WriteText(path, std::string("<") + kXmlRootName + " version=\"0.6\"/>");
    Built built = Build(path);
    EXPECT_EQ(0, built.code);
    ExpectEmpty(*built.resolver);
}

TEST(ResolverFile, LargeDescriptionWarnsAndIsRead) {
    TempDir dir;
    std::string path = dir.File("korvel.tli");
    // 70000 bytes of padding take the file past 0xFFFF (65535). That only adds a warning with the
    // full size; the definition is still found.
    Bytes description = OneDefinition(0x9F02, Bytes(70000, 0x41));
    coretest::WriteFileBytes(path, description);
    Built built = Build(path);
    EXPECT_EQ(0, built.code);
    EXPECT_EQ(
        "Warning! File " + path + " has too big size " + std::to_string(description.size()) + "\n",
        built.err);
    EXPECT_EQ(kXmlUnsigned, built.resolver->GetType(0x9F02));
}

TEST(ResolverFile, DescriptionAtTheWarningBoundaryIsSilent) {
    TempDir dir;
    std::string path = dir.File("korvel.tli");
    // Grow the padding until the file is exactly 0xFFFF bytes.
    size_t padding = 60000;
    Bytes description = OneDefinition(0x9F02, Bytes(padding, 0x41));
    // The framing around the padding can change with the lengths it records, so the size is
    // measured again after each correction. With h bytes of framing, the first pass turns 60000
    // into 65535 - h, and a further pass is needed only if h changed.
    while (description.size() != 0xFFFF && padding > 0) {
        // The difference is taken as signed because the description may also be too long; adding a
        // negative value to the unsigned padding wraps round to the right smaller number.
        padding += 0xFFFF - static_cast<int64_t>(description.size());
        description = OneDefinition(0x9F02, Bytes(padding, 0x41));
    }
    ASSERT_EQ(0xFFFFu, description.size());
    coretest::WriteFileBytes(path, description);
    Built built = Build(path);
    EXPECT_EQ("", built.err);
    EXPECT_EQ(kXmlUnsigned, built.resolver->GetType(0x9F02));
}

// The raw form hands over an array that the caller must free with delete[], hence the unique_ptr
// right after the call. The content begins with a zero byte, so a length taken from a terminator
// would be wrong.
TEST(ReadWholeFile, WholeFileWithATerminator) {
    TempDir dir;
    std::string path = dir.File("data.bin");
    Bytes content = HexBytes("00FF5A0102");
    coretest::WriteFileBytes(path, content);
    // A bad pointer and a size of 99 go in to show that both outputs are overwritten.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 99;
    ASSERT_EQ(0, ReadWholeFile(path, &data, &size));
    std::unique_ptr<uint8_t[]> owned(data);
    ASSERT_EQ(content.size(), size);
    EXPECT_EQ(ToHex(content), ToHex(data, size));
    // The array is one byte longer than the reported size, and that extra byte is zero.
    EXPECT_EQ(0, data[size]);
}

TEST(ReadWholeFile, EmptyFile) {
    TempDir dir;
    std::string path = dir.File("empty.bin");
    WriteText(path, "");
    uint8_t* data = nullptr;
    uint32_t size = 99;
    ASSERT_EQ(0, ReadWholeFile(path, &data, &size));
    std::unique_ptr<uint8_t[]> owned(data);
    EXPECT_EQ(0u, size);
    // Even an empty file gives an array, of the terminator alone, so null means failure.
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, data[0]);
}

TEST(ReadWholeFile, OwningFormHoldsTheArray) {
    TempDir dir;
    std::string path = dir.File("data.bin");
    Bytes content = HexBytes("0102030405");
    coretest::WriteFileBytes(path, content);
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 99;
    ASSERT_EQ(0, ReadWholeFile(path, data, &size));
    ASSERT_EQ(content.size(), size);
    EXPECT_EQ(ToHex(content), ToHex(data.get(), size));
    EXPECT_EQ(0, data[size]);
    testing::internal::CaptureStderr();
    // data still holds the five bytes of the first read here; a failed call must drop them and
    // clear the size, so no stale content is left.
    EXPECT_EQ(6, ReadWholeFile(dir.File("absent.bin"), data, &size));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
}

TEST(LoadTlvFromXml, OwningFormHoldsTheRun) {
    TempDir dir;
    const std::string path = dir.File("set.xml");
    // Two items: DF8101 with the value ABCD, and DF8201 with length 0, which must survive the
    // round trip through XML as well.
    Bytes run = HexBytes("DF810102ABCDDF820100");
    TlvBuffer source{run.data(), static_cast<uint32_t>(run.size()), 0};
    ASSERT_EQ(kXmlOk, SaveTlvAsXml(&source, nullptr, path));
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    // Starts as true so that the check below proves the reader cleared it for a plain set of
    // parameters.
    bool description = true;
    ASSERT_EQ(kXmlOk, LoadTlvFromXml(path, data, &length, &description));
    EXPECT_EQ(ToHex(run), ToHex(data.get(), length));
    EXPECT_FALSE(description);
    WriteText(path, "<other/>");
    testing::internal::CaptureStdout();
    // A failed load resets the length left by the good one, and a null description flag is
    // accepted.
    EXPECT_EQ(kXmlNoRoot, LoadTlvFromXml(path, data, &length, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, length);
}

TEST(ReadWholeFile, MissingFileIsCodeSix) {
    TempDir dir;
    std::string path = dir.File("absent.bin");
    // Failure must replace the bad pointer with null, otherwise a caller that frees the result
    // would free address 1.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(6, ReadWholeFile(path, &data, &size));
    EXPECT_EQ("Error: unable to open file " + path, testing::internal::GetCapturedStderr());
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
}

// A kernel attribute file reports a size of a page but holds fewer bytes: only the bytes read
// count, with the warning.
TEST(ReadWholeFile, ShortReadKeepsTheBytesRead) {
    std::string path;
    Bytes content;
    // Which of these files exist, and what size they report, depends on the kernel. One is taken
    // only if it holds at least one byte and fewer than stat says; with no such file the test is
    // skipped, not failed.
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/devices/system/cpu/online", "/sys/kernel/address_bits"}) {
        struct stat info {};
        if (::stat(candidate, &info) == 0 && info.st_size > 0) {
            content = coretest::ReadFileBytes(candidate);
            if (!content.empty() && content.size() < static_cast<size_t>(info.st_size)) {
                path = candidate;
                break;
            }
        }
    }
    if (path.empty()) {
        GTEST_SKIP() << "no file that reads shorter than its size";
    }
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, ReadWholeFile(path, &data, &size));
    std::string err = testing::internal::GetCapturedStderr();
    std::unique_ptr<uint8_t[]> owned(data);
    // The message gives the bytes read first and then the size from stat, with no space before
    // "bytes".
    EXPECT_EQ("Warning! Reads " + std::to_string(content.size()) + "bytes, but file size is " +
                  std::to_string(info.st_size) + "\n",
              err);
    ASSERT_EQ(content.size(), size);
    EXPECT_EQ(ToHex(content), ToHex(data, size));
    EXPECT_EQ(0, data[size]);
}

// A file whose size cannot be found (a pipe) is unreadable rather than read as garbage.
TEST(ReadWholeFile, PipeIsCodeSix) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    // Opening this path gives the pipe's read end again. The write end stays open until after the
    // call, because opening a pipe for reading can wait when it has no writer.
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    uint8_t* data = nullptr;
    uint32_t size = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(6, ReadWholeFile(path, &data, &size));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, data);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
