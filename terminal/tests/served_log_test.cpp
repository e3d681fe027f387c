// The simulator's event log: which log files it serves, and which records of them each search
// gets in which blocks.
#include "terminal/tests/support/served_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Shifting puts the low byte first whatever the host's byte order: 300, or 0x12C, becomes 2C 01 00
// 00.
WireBytes LittleEndian(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// A record is four bytes of time, the event, the data's size and the data, so the default one is 8
// bytes long. The size has one byte: data of more than 255 bytes would be miscounted.
WireBytes Record(uint32_t time, uint8_t event, const WireBytes& data = {'c', 1}) {
    return LittleEndian(time) + WireBytes{event, static_cast<uint8_t>(data.size())} + data;
}

// The length counts the closing NUL, so Header(10) is nine letters and a zero byte. It must be at
// least 1, because 0 - 1 wraps around in size_t.
WireBytes Header(size_t length) {
    WireBytes header(length - 1, 'N');
    header.push_back(0);
    return header;
}

// A start request's payload: 0, the mask, from, to, 1.
WireBytes Start(uint32_t from, uint32_t to, const WireBytes& mask = WireBytes(32, 0xFF)) {
    // With its 32 mask bytes the payload comes to 1 + 32 + 4 + 4 + 1 = 42 bytes. The default mask
    // has each bit set, which asks for all events.
    return WireBytes{0} + mask + LittleEndian(from) + LittleEndian(to) + WireBytes{1};
}

TEST(ServedLogOfFile, RefusesWhatIsNoLogTheViewerDecodes) {
    const WireBytes twoRecords = Record(5, 1) + Record(6, 2);
    // The whole record is 6 + 5 = 11 bytes; two are then dropped while its size byte still says 5.
    WireBytes cutShort = Record(6, 2, {'d', 1, 0, 0, 0});
    cutShort.resize(cutShort.size() - 2);
    struct Case {
        const char* name;
        WireBytes file;
        const char* problem;  // empty: served
        WireBytes records = {};
    };
    // Byte offsets in the messages count from the start of the file, header included: the first
    // cut record starts at 10 + 8 = 18, the second at 10 + 11 = 21. Cases that leave out records
    // expect none, so a file with a cut record yields nothing, not even the whole record before
    // the cut.
    const Case cases[] = {
        {.name = "empty", .file = {}, .problem = "the file is empty"},
        {.name = "no NUL", .file = Text("NALO"), .problem = "no NUL byte ends the header"},
        {.name = "header of 257 bytes",
         .file = Header(257) + twoRecords,
         .problem = "the header is 257 bytes long, more than 256"},
        {.name = "header of 256 bytes",
         .file = Header(256) + twoRecords,
         .problem = "",
         .records = twoRecords},
        {.name = "header only", .file = Header(10), .problem = ""},
        {.name = "a record's header cut short",
         .file = Header(10) + Record(5, 1) + WireBytes{1, 2},
         .problem = "the record at byte 18 runs past the end"},
        {.name = "a record's data cut short",
         .file = Header(10) + Record(5, 1, {'d', 1, 0, 0, 0}) + cutShort,
         .problem = "the record at byte 21 runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServedLog log = ServedLogOfFile(c.file);
        EXPECT_EQ(0u, log.problem.find(c.problem)) << log.problem;
        EXPECT_EQ(c.records, log.records);
    }
}

TEST(ServedLogOfFile, TheSampleLogsRecordsFollowItsHeader) {
    std::ifstream file(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D", std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read.
    const WireBytes bytes((std::istreambuf_iterator<char>(file)), {});
    const ServedLog log = ServedLogOfFile(bytes);
    EXPECT_EQ("", log.problem);
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    EXPECT_EQ(WireBytes(nul + 1, bytes.end()), log.records);
    EXPECT_FALSE(log.records.empty());
}

TEST(ServedLogBlocks, TheSearchsPeriodAndEventsChooseTheRecords) {
    const WireBytes records = Record(100, 0) + Record(200, 9) + Record(300, 13) + Record(400, 255);
    // Mask bits run from the top bit of byte 0: event 0 is 0x80 there, and event 255 is 0x01 in
    // byte 31.
    WireBytes events0And255(32, 0);
    events0And255[0] = 0x80;
    events0And255[31] = 0x01;
    struct Case {
        const char* name;
        WireBytes start;
        WireBytes served;
    };
    // The period 201 to 299 misses the records at 200 and 300 by one at each end. The last request
    // is a single byte, too short for a mask or a period, and gets all the records.
    const Case cases[] = {
        {"every record", Start(0, 0xFFFFFFFF), records},
        {"the period's ends included", Start(200, 300), Record(200, 9) + Record(300, 13)},
        {"nothing in the period", Start(201, 299), {}},
        {"the mask's events", Start(0, 0xFFFFFFFF, events0And255),
         Record(100, 0) + Record(400, 255)},
        {"period and mask", Start(150, 0xFFFFFFFF, events0And255), Record(400, 255)},
        {"a request of another form: no choice", {0}, records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireBytes served;
        for (const WireBytes& block : ServedLogBlocks(records, c.start)) {
            // Joining the blocks below would hide an empty one, so it is looked for here.
            EXPECT_FALSE(block.empty());
            served = served + block;
        }
        EXPECT_EQ(c.served, served);
    }
}

TEST(ServedLogBlocks, BlocksHoldWholeRecordsUpToTheLimit) {
    // 200 records of 10 bytes: 102 fit into 1024 bytes.
    WireBytes records;
    // Each record has its own time, so a lost, doubled or misplaced one shows when the joined
    // blocks are compared.
    for (uint32_t i = 0; i < 200; ++i) {
        records = records + Record(i, 7, {'c', static_cast<uint8_t>(i), 'b', 1});
    }
    const std::vector<WireBytes> blocks = ServedLogBlocks(records, Start(0, 0xFFFFFFFF));
    ASSERT_EQ(2u, blocks.size());
    // A 103rd record would make 1030 bytes, over the limit; the other 98 records give the second
    // block its 980.
    EXPECT_EQ(1020u, blocks[0].size());
    EXPECT_EQ(980u, blocks[1].size());
    EXPECT_EQ(records, blocks[0] + blocks[1]);
    // A limit of 999 holds 99 records, or 990 bytes, so 200 records split into 99, 99 and 2.
    EXPECT_EQ(3u, ServedLogBlocks(records, Start(0, 0xFFFFFFFF), 999).size());
}

}  // namespace
