/*
 * Tests looking up a record's texts by identifier in a run of TLV records, then the memory stream
 * that holds the run and the version numbers. Record and Id build the bytes, and the fixture's Add
 * appends them to one stream shared by the test and its TLVStream. FindRecordValue is checked for
 * its return value, in-out size and copied bytes; FindRecordText is the form that returns a whole
 * string.
 */
#include "core/tlv_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "build_version.h"
#include "core/tests/support/external_tool.h"
#include "core/tlv_codec.h"
#include "core/version_info.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One record: DF0B with the given identifier bytes, then the optional texts.
Bytes Record(const Bytes& id, const std::string& text, const std::string& hint,
             uint32_t recordTag = kTagRecord) {
    // The 64 spare bytes hold the identifier and the tags and lengths of the three fields;
    // b.length counts what is really used.
    Bytes inner(64 + text.size() + hint.size());
    TlvBuffer b{inner.data(), 0, 0};
    // One test passes no identifier bytes at all, and that add must also return 1, hence
    // kTlvAppendEmpty here and plain kTlvAppend for the texts.
    EXPECT_EQ(
        TlvAddValue(&b, kTagRecordId, id.data(), static_cast<uint32_t>(id.size()), kTlvAppendEmpty),
        1);
    if (!text.empty()) {
        TlvAddString(&b, kTagRecordText, text.c_str(), kTlvAppend);
    }
    if (!hint.empty()) {
        TlvAddString(&b, kTagRecordHint, hint.c_str(), kTlvAppend);
    }
    Bytes out(b.length + 8);
    TlvBuffer o{out.data(), 0, 0};
    EXPECT_EQ(TlvAddValue(&o, recordTag, inner.data(), b.length, kTlvAppend), 1);
    out.resize(o.length);
    return out;
}

// Lowest byte first: 14 becomes 0E 00 00 00.
Bytes Id(uint32_t id) {
    return {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
            static_cast<uint8_t>(id >> 24)};
}

class TlvStreamTest : public testing::Test {
  protected:
    void Add(const Bytes& record) {
        // Write works at the current position, so without this step a record could overwrite
        // earlier ones.
        stream_.SetPosition(stream_.Size());
        stream_.Write(record.data(), static_cast<uint32_t>(record.size()));
    }
    MemoryStream stream_;
};

TEST_F(TlvStreamTest, FirstMatchingRecordWins) {
    Add(Record(Id(7), "other", ""));
    Add(Record(Id(14), "text A", "hint A"));
    Add(Record(Id(14), "text B", "hint B"));
    TLVStream reader(&stream_);
    // Add left the position at the end; creating the reader has moved it back to the start.
    EXPECT_EQ(stream_.Position(), 0u);
    char out[32];
    // Goes in as the capacity and comes back as the number of bytes copied.
    uint32_t size = sizeof out;
    ASSERT_EQ(reader.FindRecordValue(14, kTagRecordText, out, &size), 1);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(out, "text A");
    EXPECT_EQ(reader.FindRecordText(14, kTagRecordHint), "hint A");
    EXPECT_EQ(reader.FindRecordText(7, kTagRecordText), "other");
}

// A found record without the wanted field still answers 1, with size 0. The answer 0 is for a
// record that isn't there.
TEST_F(TlvStreamTest, MissingTagGivesSizeZeroAndZeroedOutput) {
    Add(Record(Id(14), "text", ""));
    TLVStream reader(&stream_);
    char out[8];
    std::memset(out, 'x', sizeof out);
    uint32_t size = sizeof out;
    EXPECT_EQ(reader.FindRecordValue(14, kTagRecordHint, out, &size), 1);
    EXPECT_EQ(size, 0u);
    for (char ch : out) {
        EXPECT_EQ(ch, '\0');
    }
}

TEST_F(TlvStreamTest, NullOutputAsksForTheLength) {
    Add(Record(Id(14), "twenty bytes of text", ""));
    TLVStream reader(&stream_);
    // The 3 is ignored when there is no output: the full length of 20 comes back. With no place
    // for the size either, the call answers 0.
    uint32_t size = 3;
    EXPECT_EQ(reader.FindRecordValue(14, kTagRecordText, nullptr, &size), 1);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(reader.FindRecordValue(14, kTagRecordText, nullptr, nullptr), 0);
}

struct CapacityCase {
    const char* name;
    uint32_t identifier;     // 14: a 20-byte text, 15: a 10-byte text
    uint32_t capacity;
    uint32_t size;           // on return
    std::string copied;      // the first `capacity` bytes of the output
};

// A value that fills the capacity gets no terminator: 20 bytes into 10 give "twenty byt" and size
// 10. Ten bytes into 11 leave one zeroed byte, so that row's text needs an explicit length of 11
// to keep its zero.
const CapacityCase kCapacityCases[] = {
    {.name = "LongerValueFillsTheCapacity", .identifier = 14, .capacity = 10, .size = 10,
     .copied = "twenty byt"},
    {.name = "ValueAsLongAsTheCapacity", .identifier = 15, .capacity = 10, .size = 10,
     .copied = "ten bytes!"},
    {.name = "ShorterValueEndsZeroed", .identifier = 15, .capacity = 11, .size = 10,
     .copied = std::string("ten bytes!\0", 11)},
    {.name = "NoRoomCopiesNothing", .identifier = 14, .capacity = 0, .size = 0, .copied = ""},
};

TEST_F(TlvStreamTest, CapacityCutsTheCopy) {
    Add(Record(Id(14), "twenty bytes of text", ""));
    Add(Record(Id(15), "ten bytes!", ""));
    TLVStream reader(&stream_);
    for (const CapacityCase& c : kCapacityCases) {
        SCOPED_TRACE(c.name);
        // One byte more than the largest capacity, 11, so there is always an 'x' left to check
        // behind it.
        char out[12];
        std::memset(out, 'x', sizeof out);
        uint32_t size = c.capacity;
        EXPECT_EQ(reader.FindRecordValue(c.identifier, kTagRecordText, out, &size), 1);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(out, c.capacity), c.copied);
        EXPECT_EQ(out[c.capacity], 'x');  // nothing beyond the capacity
    }
    EXPECT_EQ(reader.FindRecordText(15, kTagRecordText), "ten bytes!");
}

TEST_F(TlvStreamTest, EmptyOrMissingResourceAnswersZero) {
    // A reader over no stream at all is allowed and finds nothing.
    TLVStream none(nullptr);
    uint32_t size = 0;
    EXPECT_EQ(none.FindRecordValue(14, kTagRecordText, nullptr, &size), 0);
    TLVStream empty(&stream_);
    EXPECT_EQ(empty.FindRecordValue(14, kTagRecordText, nullptr, &size), 0);
    EXPECT_EQ(empty.FindRecordText(14, kTagRecordText), "");
}

// Only a full four-byte identifier counts. The bytes 0E or 0E 00 00 are not taken as 14, and an
// empty one is not taken as 0.
TEST_F(TlvStreamTest, ShortOrEmptyIdentifierIsNoIdentifier) {
    Add(Record({14}, "short one", ""));
    Add(Record({}, "empty one", ""));
    Add(Record({14, 0, 0}, "three bytes", ""));
    Add(Record(Id(14), "right one", "", 0xE1));  // any top-level tag is a record
    TLVStream reader(&stream_);
    EXPECT_EQ(reader.FindRecordText(14, kTagRecordText), "right one");
    EXPECT_EQ(reader.FindRecordText(0, kTagRecordText), "");
}

TEST_F(TlvStreamTest, TruncatedLastRecordIsIgnored) {
    Add(Record(Id(1), "one", ""));
    Bytes last = Record(Id(2), "two", "");
    // The record's length now promises one byte more than the stream holds, so it can't be found,
    // while the record before it still can.
    last.pop_back();
    Add(last);
    TLVStream reader(&stream_);
    EXPECT_EQ(reader.FindRecordText(1, kTagRecordText), "one");
    uint32_t size = 0;
    EXPECT_EQ(reader.FindRecordValue(2, kTagRecordText, nullptr, &size), 0);
}

TEST_F(TlvStreamTest, LookupDoesNotMoveThePosition) {
    Add(Record(Id(1), "one", ""));
    TLVStream reader(&stream_);
    // A position inside the record shows that the search starts from the beginning and then puts
    // the position back.
    stream_.SetPosition(3);
    EXPECT_EQ(reader.FindRecordText(1, kTagRecordText), "one");
    EXPECT_EQ(stream_.Position(), 3u);
}

TEST(MemoryStreamTest, WriteReadAndFile) {
    MemoryStream stream;
    EXPECT_EQ(stream.Write("abcdef", 6), 6u);
    // Writing in the middle overwrites and doesn't insert: the stream keeps its 6 bytes and
    // becomes "abXYef".
    stream.SetPosition(2);
    EXPECT_EQ(stream.Write("XY", 2), 2u);
    // A position past the end is cut to the size, 6.
    stream.SetPosition(100);
    EXPECT_EQ(stream.Position(), 6u);
    stream.SetPosition(0);
    char out[8] = {};
    EXPECT_EQ(stream.Read(out, 8), 6u);
    EXPECT_STREQ(out, "abXYef");
    // The read left the position at 6; shrinking to 3 pulls it back to the new end.
    stream.SetSize(3);
    EXPECT_EQ(stream.Position(), 3u);
    // A failed load also empties the stream, so old content can't pass for the file's.
    EXPECT_TRUE(stream.LoadFromFile("/nonexistent/korvel/file", kMaxParameterFileBytes).Missing());
    EXPECT_EQ(stream.Size(), 0u);
}

TEST(MemoryStreamTest, LoadsAWholeFileAndRefusesADirectory) {
    coretest::TempDir dir;
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    coretest::WriteFileBytes(dir.File("data.bin"), bytes);
    MemoryStream stream;
    stream.Write("old", 3);
    // The result converts to true when there is an error, so false means the file was loaded.
    ASSERT_FALSE(stream.LoadFromFile(dir.File("data.bin"), kMaxParameterFileBytes));
    EXPECT_EQ(stream.Bytes(), bytes);
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(EISDIR, stream.LoadFromFile(dir.Path(), kMaxParameterFileBytes).error);
    EXPECT_EQ(stream.Size(), 0u);
}

TEST(VersionInfoTest, SplitsTheTwoHalves) {
    VersionInfo info;
    // The high 16 bits are major and release, the low 16 minor and build: 0x00010027 splits into 1
    // and 39.
    SplitFileVersion((1u << 16) | 39u, (0u << 16) | 5u, &info);
    EXPECT_EQ(info.major, 1u);
    EXPECT_EQ(info.minor, 39u);
    EXPECT_EQ(info.release, 0u);
    EXPECT_EQ(info.build, 5u);
    EXPECT_EQ(info.text, "1.39.0.5");
}

TEST(VersionInfoTest, ComesFromTheBuild) {
    VersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(&info));
    EXPECT_EQ(info.major, static_cast<uint32_t>(KORVEL_VERSION_MAJOR));
    EXPECT_EQ(info.minor, static_cast<uint32_t>(KORVEL_VERSION_MINOR));
    EXPECT_EQ(info.release, static_cast<uint32_t>(KORVEL_VERSION_PATCH));
    // rfind from position 0 tests for a prefix, so the text may go on after the version string.
    EXPECT_EQ(info.text.rfind(KORVEL_VERSION_STRING, 0), 0u) << info.text;
}

}  // namespace
