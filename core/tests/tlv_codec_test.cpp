/*
 * Feeds small hand-built byte runs to the TLV codec and checks the tags, offsets, sizes and
 * cursors it reports, or the bytes it writes. Tables drive the search and the split, while
 * separate tests cover walking, nesting, adding, deleting and reading values. Most reads go
 * through an OwnedRun; writes start from a TlvBuffer of length 0 over a larger vector, which is
 * cut to buffer.length before its bytes are compared. The cursor inside TlvBuffer is state shared
 * between calls: a walk begins with TlvFirstItem and goes on with TlvNextItem on the same buffer.
 */
#include "core/tlv_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A run in heap memory of exactly its size, so that a read past the end shows under ASan.
struct OwnedRun {
    // The buffer points into this object's own vector, so it is set after the bytes have been
    // moved in. A copy of the object would carry a buffer that still points at the original's
    // bytes.
    explicit OwnedRun(Bytes b) : bytes(std::move(b)) {
        buffer.data = bytes.data();
        buffer.length = static_cast<uint32_t>(bytes.size());
    }
    uint32_t Offset(const uint8_t* p) const { return static_cast<uint32_t>(p - bytes.data()); }
    Bytes bytes;
    TlvBuffer buffer;
};

// ---------------------------------------------------------------------------------------------
// Searching

struct FindCase {
    // Also becomes the name of the generated test, so it must be unique within its table and hold
    // no spaces or punctuation.
    const char* name;
    Bytes bytes;
    // With 0 the rows accept the first item whatever its tag; the tag that was found then comes
    // back in the item.
    uint32_t sought;
    bool recursive;
    bool found;
    // The fields from here on describe a hit. Rows that expect a refusal leave them at zero, and
    // the test returns before reading them.
    uint32_t tag = 0;
    uint32_t itemStart = 0;
    uint32_t itemSize = 0;
    uint32_t valueLength = 0;
    // After a hit at the top level the cursor rests at the end of the item: in LeadingFiller,
    // start 2 plus size 4 gives 6. The recursive hit leaves it at 0.
    uint32_t cursorAfter = 0;
};

class TlvFindTest : public testing::TestWithParam<FindCase> {};

TEST_P(TlvFindTest, FindsOrRefuses) {
    const FindCase& c = GetParam();
    OwnedRun run(c.bytes);
    TlvItem item;
    item.tag = c.sought;
    ASSERT_EQ(TlvFindFromStart(&run.buffer, &item, c.recursive), c.found ? 1 : 0);
    if (!c.found) {
        // A refusal must also clear the result, so that a caller who ignores the return value does
        // not go on with a stale pointer or size.
        EXPECT_EQ(item.value.data, nullptr);
        EXPECT_EQ(item.itemSize, 0u);
        return;
    }
    EXPECT_EQ(item.tag, c.tag);
    EXPECT_EQ(run.Offset(item.itemStart), c.itemStart);
    EXPECT_EQ(item.itemSize, c.itemSize);
    EXPECT_EQ(item.value.length, c.valueLength);
    // The value is the tail of the item, so its start follows from the other three numbers:
    // LeadingFiller gives 2 + 4 - 1 = 5.
    EXPECT_EQ(run.Offset(item.value.data), c.itemStart + c.itemSize - c.valueLength);
    EXPECT_EQ(run.buffer.cursor, c.cursorAfter);
}

// The search takes FFE5 and 1F81 as complete two-byte tags although their second byte has the
// continuation bit set; 1FB0 is not treated so and reads on to 1FB001. A length byte of 80 means
// an empty value, so the next item starts right behind it. In WrappingLength the header ends at 6,
// and 6 + FFFFFFFF would wrap to 5, which looks as if it were inside the 8-byte run. In the
// recursive row three 4-byte headers put the hit at 12, ahead of the equal tag at 21.
INSTANTIATE_TEST_SUITE_P(
    Runs, TlvFindTest,
    testing::Values(
        FindCase{
            "LeadingFiller", {0, 0, 0x9F, 0x02, 0x01, 0x05}, 0, false, true, 0x9F02, 2, 4, 1, 6},
        FindCase{"ShortTagFFE5", {0xFF, 0xE5, 0x01, 0x05}, 0, false, true, 0xFFE5, 0, 4, 1, 4},
        FindCase{"ShortTag1F81",
                 {0x1F, 0x81, 0x03, 0xAA, 0xBB, 0xCC},
                 0,
                 false,
                 true,
                 0x1F81,
                 0,
                 6,
                 3,
                 6},
        FindCase{"Tag1FB0NotCut",
                 {0x1F, 0xB0, 0x01, 0x03, 0xAA, 0xBB, 0xCC},
                 0,
                 false,
                 true,
                 0x1FB001,
                 0,
                 7,
                 3,
                 7},
        FindCase{"Length80IsEmpty",
                 {0x5A, 0x80, 0x9F, 0x02, 0x01, 0x07},
                 0,
                 false,
                 true,
                 0x5A,
                 0,
                 2,
                 0,
                 2},
        FindCase{"LongForm81", {0x5A, 0x81, 0x01, 0x42}, 0x5A, false, true, 0x5A, 0, 4, 1, 4},
        FindCase{"SecondOfTwo",
                 {0x5A, 0x01, 0x11, 0x5F, 0x20, 0x01, 0x22},
                 0x5F20,
                 false,
                 true,
                 0x5F20,
                 3,
                 4,
                 1,
                 7},
        FindCase{"Absent", {0x5A, 0x01, 0x11, 0x5F, 0x20, 0x01, 0x22}, 0x9F02, true, false},
        FindCase{"ValuePastEnd", {0x5A, 0x01, 0x11, 0x9F, 0x02, 0x05, 0x01}, 0x9F02, false, false},
        FindCase{
            "LengthFieldPastEnd", {0x5A, 0x01, 0x11, 0x9F, 0x02, 0x82, 0x01}, 0x9F02, false, false},
        FindCase{"TagEndsOnLastByte", {0x5A, 0x01, 0x11, 0x9F, 0x02}, 0x9F02, false, false},
        FindCase{"TagRunsOffTheEnd", {0x5A, 0x01, 0x11, 0x9F, 0x82, 0x83}, 0x9F82, false, false},
        // A length that would wrap 32-bit offset arithmetic must not reach past the run.
        FindCase{
            "WrappingLength", {0x5A, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}, 0x5A, false, false},
        FindCase{"WrappingLengthSkipped",
                 {0x5A, 0x84, 0xFF, 0xFF, 0xFF, 0xFA, 0x9F, 0x02, 0x01, 0x05},
                 0x9F02,
                 false,
                 false},
        FindCase{"FiveLengthBytes", {0x5A, 0x85, 0, 0, 0, 0, 1, 0x42}, 0x5A, false, false},
        FindCase{"FiveTagBytes", {0xDF, 0x81, 0x82, 0x83, 0x04, 0x01, 0x42}, 0, false, false},
        FindCase{"FourTagBytes",
                 {0xDF, 0x81, 0x82, 0x03, 0x01, 0x42},
                 0,
                 false,
                 true,
                 0xDF818203,
                 0,
                 6,
                 1,
                 6},
        FindCase{"RecursiveFirstDepthFirst",
                 {0xFF, 0x80, 0x01, 0x0D,        // FF8001
                  0xFF, 0x80, 0x02, 0x09,        //   FF8002
                  0xFF, 0x80, 0x05, 0x05,        //     FF8005
                  0xDF, 0x80, 0x01, 0x01, 0x07,  //       DF8001 = 07
                  0xFF, 0x80, 0x05, 0x05, 0xDF, 0x80, 0x01, 0x01, 0x08},
                 0xDF8001,
                 true,
                 true,
                 0xDF8001,
                 12,
                 5,
                 1,
                 0},
        FindCase{
            "PrimitiveNotEntered", {0xDF, 0x80, 0x01, 0x03, 0x5A, 0x01, 0x05}, 0x5A, true, false}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// The walk steps over the two zero bytes and finds the second item at offset 5. The split differs:
// for the same bytes it reports them as an item with tag 0 and length 0.
TEST(TlvWalk, FirstAndNextSkipFillerBetweenItems) {
    OwnedRun run({0x5A, 0x01, 0x11, 0x00, 0x00, 0x5F, 0x20, 0x01, 0x22});
    TlvItem item;
    ASSERT_EQ(TlvFirstItem(&run.buffer, &item), 1);
    EXPECT_EQ(item.tag, 0x5Au);
    ASSERT_EQ(TlvNextItem(&run.buffer, &item), 1);
    EXPECT_EQ(item.tag, 0x5F20u);
    EXPECT_EQ(item.value.data[0], 0x22);
    EXPECT_EQ(TlvNextItem(&run.buffer, &item), 0);
}

TEST(TlvWalk, MixedHeaderFormsInOneLevel) {
    // Short headers, a long length, a three-byte tag, then short headers again.
    Bytes bytes = {0x5A, 0x01, 0x11, 0x9F, 0x02, 0x81, 0x80};
    bytes.insert(bytes.end(), 128, 0x33);
    const Bytes tail = {0xDF, 0x80, 0x01, 0x01, 0x44, 0x70, 0x03, 0x5F, 0x20, 0x00, 0x5A, 0x00};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    OwnedRun run(bytes);
    // 5F20 is missing from the list because it lies inside 70, and a walk stays on its own level.
    const uint32_t expected[] = {0x5A, 0x9F02, 0xDF8001, 0x70, 0x5A};
    TlvItem item;
    size_t seen = 0;
    for (int more = TlvFirstItem(&run.buffer, &item); more;
         more = TlvNextItem(&run.buffer, &item)) {
        // Checked before expected is indexed; it also ends the loop if the walk returns too many
        // items.
        ASSERT_LT(seen, std::size(expected));
        EXPECT_EQ(item.tag, expected[seen]);
        ++seen;
    }
    EXPECT_EQ(seen, std::size(expected));
    item = TlvItem{};
    item.tag = 0x5F20;
    // The walk has already run to the end, yet this search finds an item before that point, so
    // TlvFind does not carry on from the cursor. Unlike the walk it goes into 70.
    ASSERT_EQ(TlvFind(&run.buffer, &item), 1);
    // The run ends in 5F 20 00 5A 00, so the nested item starts five bytes before the end.
    EXPECT_EQ(run.Offset(item.itemStart), bytes.size() - 5);
}

TEST(TlvWalk, CursorBeyondTheRunFindsNothing) {
    OwnedRun run({0x5A, 0x01, 0x11});
    // The remaining size, taken as 3 - 100 in unsigned arithmetic, would be a huge number, so the
    // cursor has to be compared with the length first.
    run.buffer.cursor = 100;
    TlvItem item;
    EXPECT_EQ(TlvNextItem(&run.buffer, &item), 0);
}

TEST(TlvWalk, FoundItemValueIsSearchedWithTheSameCalls) {
    OwnedRun run({0x70, 0x06, 0x5A, 0x01, 0x11, 0x5F, 0x20, 0x00, 0x9F, 0x02, 0x01, 0x33});
    TlvItem outer;
    outer.tag = 0x70;
    // The value of a found item is itself a TlvBuffer, here of 6 bytes. The walk over it ends at
    // its own end and does not run on into the 9F02 that follows in the outer run.
    ASSERT_EQ(TlvFind(&run.buffer, &outer), 1);
    TlvItem child;
    ASSERT_EQ(TlvFirstItem(&outer.value, &child), 1);
    EXPECT_EQ(child.tag, 0x5Au);
    ASSERT_EQ(TlvNextItem(&outer.value, &child), 1);
    EXPECT_EQ(child.tag, 0x5F20u);
    EXPECT_EQ(child.value.length, 0u);
    EXPECT_EQ(TlvNextItem(&outer.value, &child), 0);
}

// Nesting built from the inside out: `depth` constructed items around one primitive 5A.
Bytes Nested(uint32_t depth) {
    Bytes value = {0x5A, 0x01, 0x42};
    for (uint32_t i = 0; i < depth; ++i) {
        // Room for the new header, at most one tag byte and five length bytes. The first pass
        // turns 5A 01 42 into 70 03 5A 01 42.
        Bytes outer(value.size() + 8);
        TlvBuffer buffer{outer.data(), 0, 0};
        EXPECT_EQ(TlvAddValue(&buffer, 0x70, value.data(), static_cast<uint32_t>(value.size()),
                              kTlvAppend),
                  1);
        // Cut to the bytes written, because this size becomes the value length of the next level
        // out; leftover zeros would end up inside the nesting.
        outer.resize(buffer.length);
        value = std::move(outer);
    }
    return value;
}

// Pins the limit from both sides: the primitive is found under exactly kTlvMaxDepth constructed
// items and not under one more. A change to how levels are counted shows up here even if the
// constant stays the same.
TEST(TlvRecursion, DepthIsBounded) {
    OwnedRun shallow(Nested(kTlvMaxDepth));
    TlvItem item;
    item.tag = 0x5A;
    EXPECT_EQ(TlvFind(&shallow.buffer, &item), 1);

    OwnedRun deep(Nested(kTlvMaxDepth + 1));
    // The tag is both the input and the output of a search, so it is set again before each one.
    item.tag = 0x5A;
    EXPECT_EQ(TlvFind(&deep.buffer, &item), 0);

    // A crafted run many thousands of levels deep ends the search without exhausting the stack.
    Bytes hostile(100000 * 2);
    for (size_t i = 0; i < hostile.size(); i += 2) {
        hostile[i] = 0x70;
        hostile[i + 1] = 0x7F;  // claims more than remains at the deepest levels
    }
    OwnedRun hostileRun(hostile);
    item.tag = 0x5A;
    EXPECT_EQ(TlvFind(&hostileRun.buffer, &item), 0);

    // 100,000 well-formed levels (70 84 nn nn nn nn each, every length exact) around one 5A:
    // every level is a valid constructed item, so only the bound keeps the stack.
    constexpr uint32_t kLevels = 100000;
    Bytes wellFormed(kLevels * 6 + 3);
    for (uint32_t i = 0; i < kLevels; ++i) {
        // What remains after this level's header. With 600003 bytes in total, the outermost level
        // gets 599997 (00 09 27 BD) and the innermost 3, the size of 5A 01 42. Using the four-byte
        // length form even for small values keeps each header at 6 bytes, so level i starts at 6 *
        // i.
        const auto inner = static_cast<uint32_t>(wellFormed.size()) - 6 * (i + 1);
        const uint8_t header[6] = {0x70,
                                   0x84,
                                   static_cast<uint8_t>(inner >> 24),
                                   static_cast<uint8_t>(inner >> 16),
                                   static_cast<uint8_t>(inner >> 8),
                                   static_cast<uint8_t>(inner)};
        std::memcpy(wellFormed.data() + 6 * i, header, sizeof header);
    }
    const uint8_t innermost[3] = {0x5A, 0x01, 0x42};
    std::memcpy(wellFormed.data() + 6 * kLevels, innermost, sizeof innermost);
    OwnedRun wellFormedRun(wellFormed);
    item = TlvItem{};
    item.tag = 0x5A;
    EXPECT_EQ(TlvFind(&wellFormedRun.buffer, &item), 0);
}

// ---------------------------------------------------------------------------------------------
// Appending

Bytes Added(uint32_t tag, const Bytes& value, uint8_t mode, int* result) {
    // The 16 extra bytes cover the largest header, four tag bytes and five length bytes.
    Bytes out(value.size() + 16, 0xEE);
    TlvBuffer buffer{out.data(), 0, 0};
    *result = TlvAddValue(&buffer, tag, value.data(), static_cast<uint32_t>(value.size()), mode);
    // A refused call leaves the length at 0, so callers see an empty vector.
    out.resize(buffer.length);
    return out;
}

// The rows sit on both sides of each change of form: up to 127 the length is a single byte, and
// from 128 on a byte 81 to 84 gives the number of big-endian length bytes. For example, 300 is
// 012C and becomes 82 01 2C.
TEST(TlvAdd, LengthForms) {
    struct Row {
        uint32_t length;
        Bytes header;
    } rows[] = {
        {1, {0x9F, 0x02, 0x01}},
        {127, {0x9F, 0x02, 0x7F}},
        {128, {0x9F, 0x02, 0x81, 0x80}},
        {200, {0x9F, 0x02, 0x81, 0xC8}},
        {300, {0x9F, 0x02, 0x82, 0x01, 0x2C}},
        {65535, {0x9F, 0x02, 0x82, 0xFF, 0xFF}},
        // 65,536 bytes and more take the long form the reader already reads.
        {65536, {0x9F, 0x02, 0x83, 0x01, 0x00, 0x00}},
        {70000, {0x9F, 0x02, 0x83, 0x01, 0x11, 0x70}},
        {0x1000000, {0x9F, 0x02, 0x84, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        Bytes value(row.length, 0x5C);
        int result = 0;
        const Bytes out = Added(0x9F02, value, kTlvAppend, &result);
        ASSERT_EQ(result, 1);
        // Must stay fatal and ahead of the header comparison, which reads row.header.size() bytes
        // from out.
        ASSERT_EQ(out.size(), row.header.size() + row.length);
        EXPECT_TRUE(std::equal(row.header.begin(), row.header.end(), out.begin()));
        // The size functions must predict what the writer produced, since callers can use them to
        // work out a capacity: for 70000 that is 4 + 2 = 6.
        EXPECT_EQ(TlvLengthSize(row.length) + TlvTagSize(0x9F02), row.header.size());

        OwnedRun run(out);
        TlvItem item;
        ASSERT_EQ(TlvFirstItem(&run.buffer, &item), 1);
        EXPECT_EQ(item.tag, 0x9F02u);
        EXPECT_EQ(item.value.length, row.length);
        // Room for two, so that a stray second item would raise the count instead of being cut off
        // by the maximum.
        TlvItem parsed[2];
        ASSERT_EQ(TlvParseItems(&run.buffer, parsed, 2), 1u);
        EXPECT_EQ(parsed[0].itemSize, out.size());
    }
}

// kTlvAppend refuses an empty value and writes nothing, while kTlvAppendEmpty writes the tag
// followed by a length of 00.
TEST(TlvAdd, EmptyValueOnlyInMode2) {
    int result = 0;
    EXPECT_TRUE(Added(0x9F02, {}, kTlvAppend, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Added(0x9F02, {}, kTlvAppendEmpty, &result), (Bytes{0x9F, 0x02, 0x00}));
    EXPECT_EQ(result, 1);
}

TEST(TlvAdd, ReplaceRemovesFirstTopLevelAndAppends) {
    Bytes out(64);
    TlvBuffer buffer{out.data(), 0, 0};
    ASSERT_EQ(TlvAddByte(&buffer, 0x5A, 1, kTlvAppend), 1);
    ASSERT_EQ(TlvAddByte(&buffer, 0x9F02, 2, kTlvAppend), 1);
    ASSERT_EQ(TlvAddByte(&buffer, 0x5A, 3, kTlvAppend), 1);
    // Of the two 5A items just the first goes, and the new one lands at the end, not in the old
    // place. Replacing therefore does not make a tag unique. The word 0x0504 is stored low byte
    // first, as 04 05.
    ASSERT_EQ(TlvAddWord(&buffer, 0x5A, 0x0504, kTlvReplace), 1);
    // Shrinking a vector keeps its capacity, and growing it back to 64 below stays within that, so
    // buffer.data remains valid.
    out.resize(buffer.length);
    EXPECT_EQ(out, (Bytes{0x9F, 0x02, 0x01, 0x02, 0x5A, 0x01, 0x03, 0x5A, 0x02, 0x04, 0x05}));

    // An empty replacement removes the old item and then refuses.
    out.resize(64);
    // A result of 0 does not mean that the buffer is unchanged: here its length falls from 11 to
    // 7. A refusal for lack of capacity, by contrast, leaves the old item in place.
    EXPECT_EQ(TlvAddValue(&buffer, 0x9F02, nullptr, 0, kTlvReplace), 0);
    out.resize(buffer.length);
    EXPECT_EQ(out, (Bytes{0x5A, 0x01, 0x03, 0x5A, 0x02, 0x04, 0x05}));
}

// A tag is valid if its bytes, read back, give the same tag. 1F, 9F81, 1FB0 and DF818283 end on a
// byte that calls for another one. 5A01, 9F0001 and 5F2001 have a byte left over after the tag is
// already complete, and 0 would read as filler. FFE5 and 1F81 pass because the search takes them
// as two-byte tags.
TEST(TlvAdd, RefusesTagsThatDoNotReadBack) {
    struct Row {
        uint32_t tag;
        bool valid;
    } rows[] = {
        {0x5A, true},       {0x9F02, true},      {0xDF8001, true}, {0xFF8001, true},
        {0xDF818203, true}, {0xFFE5, true},      {0x1F81, true},   {0x1FB001, true},
        {0x0, false},       {0x1F, false},       {0x5A01, false},  {0x9F0001, false},
        {0x9F81, false},    {0xDF818283, false}, {0x1FB0, false},  {0x5F2001, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.tag));
        EXPECT_EQ(TlvIsValidTag(row.tag), row.valid);
        int result = 0;
        const Bytes out = Added(row.tag, {0x42}, kTlvAppend, &result);
        EXPECT_EQ(result, row.valid ? 1 : 0);
        if (!row.valid) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        OwnedRun run(out);
        TlvItem item;
        ASSERT_EQ(TlvFirstItem(&run.buffer, &item), 1);
        EXPECT_EQ(item.tag, row.tag);
        // One length byte and one value byte follow the tag.
        EXPECT_EQ(out.size(), TlvTagSize(row.tag) + 2);
    }
}

TEST(TlvAdd, CapacityCountsTheRealHeader) {
    // A four-byte tag with a 256-byte value has a 7-byte header.
    const Bytes value(256, 0x11);
    for (uint32_t spare : {0u, 1u}) {
        Bytes out(8 + 263 + 4, 0xEE);
        TlvBuffer buffer{out.data(), 0, 0};
        ASSERT_EQ(TlvAddByte(&buffer, 0x5A, 1, kTlvAppend), 1);
        // The 5A item takes 3 bytes, so the limit is 265 or 266. The first is one byte short and
        // must be refused; the second is an exact fit and must be accepted.
        const uint32_t capacity = buffer.length + 263 - 1 + spare;
        EXPECT_EQ(TlvAddValueChecked(&buffer, 0xDF818203, value.data(), 256, kTlvAppend, capacity),
                  spare == 1 ? 1 : 0);
        EXPECT_LE(buffer.length, capacity);
        // The vector is 275 bytes long, so some EE bytes lie beyond either limit and would show a
        // write that went too far.
        for (size_t i = capacity; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEE) << "written past the capacity at " << i;
        }
    }
}

TEST(TlvAdd, ReplaceRefusedByCapacityChangesNothing) {
    Bytes out(16);
    TlvBuffer buffer{out.data(), 0, 0};
    ASSERT_EQ(TlvAddByte(&buffer, 0x5A, 1, kTlvAppend), 1);
    ASSERT_EQ(TlvAddByte(&buffer, 0x9F02, 2, kTlvAppend), 1);
    const Bytes before(out.begin(), out.begin() + buffer.length);
    const Bytes big(10, 0x33);
    // Removing 5A leaves 4 bytes and the new item needs 12, which makes 16 against a limit of 14.
    // The room has to be worked out before the old item is removed, or the refusal would lose it.
    EXPECT_EQ(TlvAddValueChecked(&buffer, 0x5A, big.data(), 10, kTlvReplace, 14), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + buffer.length), before);
}

// ---------------------------------------------------------------------------------------------
// Sizes

TEST(TlvSizes, TagLengthAndConstructed) {
    EXPECT_EQ(TlvTagSize(0x9F02), 2u);
    EXPECT_EQ(TlvTagSize(0xDF8001), 3u);
    EXPECT_EQ(TlvTagSize(0x5A), 1u);
    EXPECT_EQ(TlvTagSize(0xDF818203), 4u);
    // The bytes actually written, where BER chaining alone would count fewer.
    EXPECT_EQ(TlvTagSize(0x5A01), 2u);
    EXPECT_EQ(TlvTagSize(0x9F0001), 3u);

    // One byte up to 127; above that, one byte for the count plus as many as the number needs, so
    // FFFFFFFF takes 1 + 4.
    EXPECT_EQ(TlvLengthSize(127), 1u);
    EXPECT_EQ(TlvLengthSize(128), 2u);
    EXPECT_EQ(TlvLengthSize(255), 2u);
    EXPECT_EQ(TlvLengthSize(256), 3u);
    EXPECT_EQ(TlvLengthSize(65535), 3u);
    EXPECT_EQ(TlvLengthSize(65536), 4u);
    EXPECT_EQ(TlvLengthSize(0xFFFFFFFF), 5u);

    // The answer comes from bit 20 of the first tag byte, which is the highest non-zero byte of
    // the number: BF has it and DF does not. Testing the lowest byte would get BF818203 wrong, as
    // 03 lacks the bit.
    EXPECT_TRUE(TlvIsConstructed(0xFF8001));
    EXPECT_TRUE(TlvIsConstructed(0x70));
    EXPECT_FALSE(TlvIsConstructed(0xDF8001));
    EXPECT_FALSE(TlvIsConstructed(0));
    EXPECT_TRUE(TlvIsConstructed(0xBF818203));
}

// ---------------------------------------------------------------------------------------------
// Splitting

struct SplitCase {
    const char* name;
    Bytes bytes;
    uint8_t mode;
    std::vector<std::pair<uint32_t, uint32_t>> items;  // tag, value length
};

class TlvSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(TlvSplitTest, Items) {
    const SplitCase& c = GetParam();
    OwnedRun run(c.bytes);
    // More room than any row expects, so extra items show up in the count.
    TlvItem items[8];
    const uint32_t count = TlvParseList(&run.buffer, items, 8, c.mode);
    // Fatal, because the loop below indexes c.items up to count.
    ASSERT_EQ(count, c.items.size());
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(items[i].tag, c.items[i].first) << i;
        EXPECT_EQ(items[i].value.length, c.items[i].second) << i;
        // In the other modes the list steps over headers or tags alone, so a stated length need
        // not fit in the run.
        if (c.mode == kTlvParseWhole) {
            EXPECT_LE(run.Offset(items[i].itemStart) + items[i].itemSize, run.bytes.size());
        }
    }
}

// The split reads tags without the search's two-byte exceptions: FF E5 01 02 is tag FFE501 with
// length 2, where the search would see FFE5 with length 1. In header mode each step covers just
// tag and length, so 5A appears beside 70 rather than inside it, and the last byte 11 is dropped
// for want of a length. In tag mode a one-byte tag may be the last byte of the run, but a 9F 02
// that ends there is left out.
INSTANTIATE_TEST_SUITE_P(
    Runs, TlvSplitTest,
    testing::Values(
        SplitCase{"FillerInsideIsAnItem",
                  {0x5A, 0x01, 0x11, 0x00, 0x00, 0x5F, 0x20, 0x01, 0x22},
                  kTlvParseWhole,
                  {{0x5A, 1}, {0, 0}, {0x5F20, 1}}},
        SplitCase{
            "LeadingFillerSkipped", {0, 0, 0x9F, 0x02, 0x01, 0x05}, kTlvParseWhole, {{0x9F02, 1}}},
        SplitCase{"NoShortTagException",
                  {0xFF, 0xE5, 0x01, 0x02, 0xAA, 0xBB},
                  kTlvParseWhole,
                  {{0xFFE501, 2}}},
        // The value of the second item would run past the run: the list ends before it.
        SplitCase{"ValuePastEndEndsList",
                  {0x5A, 0x01, 0x11, 0x9F, 0x02, 0x05, 0x01},
                  kTlvParseWhole,
                  {{0x5A, 1}}},
        SplitCase{"WrappingLengthEndsList",
                  {0x5A, 0x01, 0x11, 0x5A, 0x84, 0xFF, 0xFF, 0xFF, 0xFF},
                  kTlvParseWhole,
                  {{0x5A, 1}}},
        SplitCase{"HeadersOnly",
                  {0x70, 0x03, 0x5A, 0x01, 0x11},
                  kTlvParseHeaders,
                  {{0x70, 3}, {0x5A, 1}}},
        SplitCase{"TagsOnly",
                  {0x5A, 0x9F, 0x02, 0x5A},
                  kTlvParseTags,
                  {{0x5A, 0}, {0x9F02, 0}, {0x5A, 0}}},
        SplitCase{"MultiByteTagOnLastByte", {0x5A, 0x9F, 0x02}, kTlvParseTags, {{0x5A, 0}}},
        SplitCase{"OneByteTagOnLastByte", {0x5A, 0x01, 0x11, 0x5A}, kTlvParseWhole, {{0x5A, 1}}},
        SplitCase{"FiveTagBytes",
                  {0x5A, 0x01, 0x11, 0xDF, 0x81, 0x82, 0x83, 0x04, 0x01, 0x42},
                  kTlvParseWhole,
                  {{0x5A, 1}}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(TlvSplit, MaximumCountAndTagListKinds) {
    OwnedRun run({0x5A, 0x01, 0x11, 0x5A, 0x01, 0x12, 0x5A, 0x01, 0x13});
    TlvItem items[3];
    EXPECT_EQ(TlvParseItems(&run.buffer, items, 2), 2u);
    // A maximum of 0 lifts the limit instead of returning nothing, so the array must have room for
    // whatever the run holds.
    EXPECT_EQ(TlvParseItems(&run.buffer, items, 0), 3u);
    EXPECT_EQ(TlvParseTagList(&run.buffer, items, 3, 0), 3u);  // tags and lengths
    // Read as headers, the bytes pair up as 5A 01, 11 5A, 01 12, so the second entry is two bytes
    // long. The maximum of 3 ends the list there.
    EXPECT_EQ(items[1].itemSize, 2u);
    EXPECT_EQ(TlvParseTagList(&run.buffer, items, 3, 1), 3u);  // tags only: 5A, 01, 11
    EXPECT_EQ(items[1].tag, 0x01u);
}

// ---------------------------------------------------------------------------------------------
// Deleting

TEST(TlvDelete, TopLevelItemAndCursor) {
    Bytes out = {0x5A, 0x01, 0x11, 0x9F, 0x02, 0x01, 0x22, 0x5F, 0x20, 0x01, 0x33};
    TlvBuffer buffer{out.data(), static_cast<uint32_t>(out.size()), 0};
    // The last two arguments are the capacity and the length of a value to be added afterwards.
    // With 0 for both, no limit applies.
    EXPECT_EQ(TlvDeleteItem(&buffer, 0x9F02, 0, 0), 1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + buffer.length),
              (Bytes{0x5A, 0x01, 0x11, 0x5F, 0x20, 0x01, 0x33}));
    EXPECT_EQ(buffer.cursor, 7u);                        // where the removed item ended
    // The result tells whether there is room, not whether something was removed. TlvRemoveItem
    // differs: it returns 0 when it finds no such item.
    EXPECT_EQ(TlvDeleteItem(&buffer, 0x9F02, 0, 0), 1);  // nothing to delete
    EXPECT_EQ(buffer.length, 7u);
    // Room for the replacement: 7 - 4 + 2-byte tag + 1 length byte + 5 = 11.
    EXPECT_EQ(TlvDeleteItem(&buffer, 0x5F20, 10, 5), 0);
    EXPECT_EQ(buffer.length, 7u);
    EXPECT_EQ(TlvDeleteItem(&buffer, 0x5F20, 11, 5), 1);
    EXPECT_EQ(buffer.length, 3u);
}

TEST(TlvDelete, RemoveAllTouchesTopLevelOnly) {
    Bytes out = {0x5A, 0x01, 0x01, 0x70, 0x03, 0x5A, 0x01, 0x02, 0x5A, 0x01, 0x03};
    TlvBuffer buffer{out.data(), static_cast<uint32_t>(out.size()), 0};
    // Two items go and the length falls from 11 to 5, yet the result is 0, so it must not be read
    // as "nothing removed".
    EXPECT_EQ(TlvRemoveAll(&buffer, 0x5A), 0);
    const Bytes left(out.begin(), out.begin() + buffer.length);
    EXPECT_EQ(left, (Bytes{0x70, 0x03, 0x5A, 0x01, 0x02}));
    // The constructed item's length still matches what it holds.
    TlvItem items[2];
    OwnedRun run(left);
    EXPECT_EQ(TlvParseItems(&run.buffer, items, 2), 1u);
    // The remaining 5A lies inside 70, and removal does not look there, although TlvFind would.
    // Taking it out would leave the length byte of 70 too large.
    EXPECT_EQ(TlvRemoveItem(&buffer, 0x5A), 0);
    EXPECT_EQ(TlvRemoveItem(&buffer, 0x70), 1);
    EXPECT_EQ(buffer.length, 0u);
}

// ---------------------------------------------------------------------------------------------
// Numbers, strings, buffers, lists

TEST(TlvRead, Numbers) {
    OwnedRun run({0x70, 0x0F, 0x5A, 0x01, 0xFE, 0x5B, 0x02, 0x34, 0x12, 0x5C, 0x04,
                  0x78, 0x56, 0x34, 0x12, 0x5D, 0x00, 0x5E, 0x03, 1,    2,    3});
    // Sets the length of 70 to the real 22 - 2 = 20; with 0F the item would end after 5D. The
    // change reaches the codec because the buffer points at these same bytes.
    run.bytes[1] = static_cast<uint8_t>(run.bytes.size() - 2);
    // The items lie inside 70, so the lookup goes into constructed items. FE comes back as 254 and
    // is not sign-extended; longer values are read low byte first.
    EXPECT_EQ(TlvGetNumber(&run.buffer, 0x5A, -1), 0xFE);
    EXPECT_EQ(TlvGetNumber(&run.buffer, 0x5B, -1), 0x1234);
    EXPECT_EQ(TlvGetNumber(&run.buffer, 0x5C, -1), 0x12345678);
    EXPECT_EQ(TlvGetNumber(&run.buffer, 0x5D, -1), -1);  // empty
    EXPECT_EQ(TlvGetNumber(&run.buffer, 0x5E, -1), -1);  // three bytes
    EXPECT_EQ(TlvGetNumber(&run.buffer, 0x5F, -7), -7);  // missing
    EXPECT_EQ(TlvGetNumberOrZero(&run.buffer, 0x5F), 0);
    ASSERT_NE(TlvFindValue(&run.buffer, 0x5B), nullptr);
    EXPECT_EQ(*TlvFindValue(&run.buffer, 0x5B), 0x34);
    EXPECT_EQ(TlvFindValue(&run.buffer, 0x5F), nullptr);
}

TEST(TlvRead, Strings) {
    OwnedRun run({0x5A, 0x04, 'A', 'B', 'C', 'D', 0x5B, 0x00});
    char out[8];
    // Filled with a visible character, so that a terminator has to come from the call under test.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(TlvGetString(&run.buffer, 0x5A, out, 4), 3u);
    EXPECT_STREQ(out, "ABC");
    // For TlvGetString a size of 0 means no limit, not no room: the caller must provide the
    // value's length plus one, here 5 of the 8 bytes. TlvCopyString with 0 writes nothing.
    EXPECT_EQ(TlvGetString(&run.buffer, 0x5A, out, 0), 4u);
    EXPECT_STREQ(out, "ABCD");
    EXPECT_EQ(TlvCopyString(&run.buffer, 0x5A, out, 3), 2u);
    EXPECT_STREQ(out, "AB");
    // A missing item still leaves a terminated, empty string.
    EXPECT_EQ(TlvReadString(&run.buffer, 0x5F, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(TlvStringOf(&run.buffer, 0x5A, out, sizeof out), "ABCD");
    EXPECT_STREQ(TlvStringOf(&run.buffer, 0x5B, out, sizeof out), "");
    out[0] = 'x';
    EXPECT_EQ(TlvCopyString(&run.buffer, 0x5A, out, 0), 0u);  // no room: nothing written
    EXPECT_EQ(out[0], 'x');
}

TEST(TlvBuffers, CopyAndAppendRespectCapacity) {
    Bytes a = {1, 2, 3};
    Bytes b(6, 0xEE);
    TlvBuffer source{a.data(), 3, 0};
    TlvBuffer destination{b.data(), 0, 0};
    EXPECT_EQ(TlvCopyBuffer(&destination, &source, 2), 0);
    EXPECT_EQ(destination.length, 0u);
    EXPECT_EQ(TlvCopyBuffer(&destination, &source, 6), 1);
    // The append returns the number of bytes added, whereas the copy returns 1 or 0. The capacity
    // is that of the whole destination, so 3 + 3 just fits in 6 and the next append is refused.
    EXPECT_EQ(TlvAppendBuffer(&destination, &source, 6), 3u);
    EXPECT_EQ(b, (Bytes{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(TlvAppendBuffer(&destination, &source, 6), 0u);
    EXPECT_EQ(destination.length, 6u);
}

TEST(TlvLists, ByteAndWord) {
    const uint8_t list[] = {0x01, 0x02, 0x03};
    EXPECT_TRUE(ListHasByte(list, 3, 0x03));
    EXPECT_FALSE(ListHasByte(list, 2, 0x03));
    // An empty list gives true, so a caller who wants "no entries, no match" has to test the
    // length first.
    EXPECT_TRUE(ListHasByte(nullptr, 0, 0x77));
    EXPECT_TRUE(ListHasWord(list, 3, 0x0201));
    EXPECT_FALSE(ListHasWord(list, 3, 0x0302));  // not a whole entry
    EXPECT_FALSE(ListHasWord(list, 3, 0x0003));  // the odd trailing byte is no entry
}

TEST(TlvAdd, RoundTripOverTagsAndLengths) {
    const uint32_t tags[] = {0x5A, 0x9F02, 0xDF8001, 0xFF8001, 0xDF818203};
    const uint32_t lengths[] = {0, 1, 127, 128, 255, 256, 65535, 65536, 70000};
    for (uint32_t tag : tags) {
        for (uint32_t length : lengths) {
            const Bytes value(length, 0x21);
            Bytes out(length + 16);
            TlvBuffer buffer{out.data(), 0, 0};
            // kTlvAppendEmpty is needed for the rows with length 0, which kTlvAppend refuses. The
            // capacity is exactly the predicted size, so a size function that counts too few bytes
            // makes the call fail. For 9F02 with 256 bytes that is 2 + 3 + 256 = 261.
            ASSERT_EQ(TlvAddValueChecked(&buffer, tag, value.data(), length, kTlvAppendEmpty,
                                         TlvTagSize(tag) + TlvLengthSize(length) + length),
                      1);
            EXPECT_EQ(buffer.length, TlvTagSize(tag) + TlvLengthSize(length) + length);
            out.resize(buffer.length);
            OwnedRun run(out);
            TlvItem item;
            item.tag = tag;
            ASSERT_EQ(TlvFind(&run.buffer, &item), 1);
            // FF8001 is constructed, so its value could be searched too; the full length shows
            // that the outer item itself was returned.
            EXPECT_EQ(item.value.length, length);
        }
    }
}

}  // namespace
