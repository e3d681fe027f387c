/*
 * Checks a byte buffer whose handles can share one block of storage until one of them writes.
 * Expected bytes are built as plain vectors, turned into buffers by FromBytes and read back by
 * ToBytes, so most comparisons rest on content and not on pointers. Fixed cases cover clamped
 * ranges, copies made before a write, capacity growth and the raw block underneath. The last test
 * runs random operations on six handles beside a vector model and compares all of them after each
 * step.
 */
#include "agent/platform/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An empty buffer may have a null Data(), so it is turned into an empty vector without touching
// the pointer.
Bytes ToBytes(const TBuffer& buffer) {
    return buffer.Empty() ? Bytes() : Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

TBuffer FromBytes(const Bytes& bytes) {
    return TBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Values count up from first and wrap at 256: first 254 with n 4 gives 254, 255, 0, 1.
Bytes Sequence(uint32_t n, uint8_t first = 0) {
    Bytes bytes(n);
    for (uint32_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

TEST(BufferTest, DefaultIsEmptyWithABlockOfItsOwn) {
    TBuffer empty;
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Capacity(), 0u);
    EXPECT_EQ(empty.BlockHolders(), 1);
    EXPECT_FALSE(empty.SharesStorageWith(TBuffer()));
}

TEST(BufferTest, ConstructionCopiesBytesOrZeroes) {
    const uint8_t source[] = {1, 2, 3};
    TBuffer copy(source, 3);
    EXPECT_EQ(ToBytes(copy), (Bytes{1, 2, 3}));
    EXPECT_NE(copy.Data(), source);
    EXPECT_EQ(ToBytes(TBuffer(nullptr, 4)), (Bytes{0, 0, 0, 0}));
}

struct ReadCase {
    uint32_t index;
    uint16_t u16;
    uint32_t u32;
};

// A1 B2 C3 D4: numbers wholly inside the slice, 0 for anything reaching past it, including
// indexes that would wrap an unsigned sum.
TEST(BufferTest, BigEndianReadsInsideTheSliceOnly) {
    const TBuffer buffer = FromBytes({0xA1, 0xB2, 0xC3, 0xD4});
    // The four largest indexes guard against a bounds check by addition: in 32 bits 0xFFFFFFFE + 2
    // and 0xFFFFFFFC + 4 are both 0, which would look like an end inside the slice.
    const ReadCase cases[] = {
        {0, 0xA1B2, 0xA1B2C3D4},
        {1, 0xB2C3, 0},
        {2, 0xC3D4, 0},
        {3, 0, 0},
        {4, 0, 0},
        {0xFFFFFFFFu, 0, 0},
        {0xFFFFFFFEu, 0, 0},
        {0xFFFFFFFDu, 0, 0},
        {0xFFFFFFFCu, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(buffer.ReadU16BE(c.index), c.u16);
        EXPECT_EQ(buffer.ReadU32BE(c.index), c.u32);
    }
    // A slice reads relative to its own start.
    EXPECT_EQ(buffer.Slice(1, 2).ReadU16BE(0), 0xB2C3);
    // The block still holds 0xD4 after 0xC3, but the slice ends between them, so the two-byte read
    // gives 0.
    EXPECT_EQ(buffer.Slice(1, 2).ReadU16BE(1), 0);
}

struct SliceCase {
    uint32_t start;
    uint32_t count;
    Bytes expected;
};

TEST(BufferTest, SliceClampsItsRangeAndSharesStorage) {
    const TBuffer buffer = FromBytes({10, 11, 12, 13, 14});
    // Start is clamped to the length and count to what is left after it: start 9 of 5 bytes gives
    // nothing, and start 1 with count 100 gives 4 bytes. For the row 0xFFFFFFFF with count 2, a
    // plain sum would wrap to 1.
    const SliceCase cases[] = {
        {2, TBuffer::kToEnd, {12, 13, 14}},
        {9, 1, {}},
        {1, 100, {11, 12, 13, 14}},
        {0, 0, {}},
        {5, TBuffer::kToEnd, {}},
        {1, 0xFFFFFFFEu, {11, 12, 13, 14}},
        {0xFFFFFFFFu, 2, {}},
        {3, 1, {13}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        const TBuffer slice = buffer.Slice(c.start, c.count);
        EXPECT_EQ(ToBytes(slice), c.expected);
        // This holds for the empty slices too: they keep a hold on the block although they show
        // none of its bytes.
        EXPECT_TRUE(slice.SharesStorageWith(buffer));
    }
    EXPECT_EQ(ToBytes(buffer), (Bytes{10, 11, 12, 13, 14}));
}

TEST(BufferTest, CutTakesTheRangeOutAndLeavesEarlierCopiesWhole) {
    TBuffer buffer = FromBytes(Sequence(10));
    const TBuffer before = buffer;
    // The count of 255 is cut down to the 10 bytes present. The copy taken above shares the block,
    // so removing the range must not change the bytes it sees.
    const TBuffer all = buffer.Cut(0, 255);
    EXPECT_EQ(ToBytes(all), Sequence(10));
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(ToBytes(before), Sequence(10));

    TBuffer middle = FromBytes(Sequence(6));
    // Bytes 2 to 4 leave and the rest closes up, so 5 now follows 1.
    const TBuffer piece = middle.Cut(2, 3);
    EXPECT_EQ(ToBytes(piece), (Bytes{2, 3, 4}));
    EXPECT_EQ(ToBytes(middle), (Bytes{0, 1, 5}));

    TBuffer front = FromBytes(Sequence(4));
    EXPECT_EQ(ToBytes(front.Cut(0, 1)), (Bytes{0}));
    EXPECT_EQ(ToBytes(front), (Bytes{1, 2, 3}));
    // Start 7 lies past the 3 remaining bytes: the piece is empty and nothing is removed, as the
    // next cut shows by still finding 2 and 3.
    EXPECT_EQ(ToBytes(front.Cut(7, 2)), Bytes());
    EXPECT_EQ(ToBytes(front.Cut(1, TBuffer::kToEnd)), (Bytes{2, 3}));
    EXPECT_EQ(ToBytes(front), (Bytes{1}));
}

TEST(BufferTest, AppendToACopyLeavesTheOriginal) {
    const TBuffer original = FromBytes({1, 2});
    TBuffer copy = original;
    // Both handles hold one block here, so this first write has to give the copy a block of its
    // own.
    copy.AppendByte(3);
    copy.Append(FromBytes({4, 5}));
    EXPECT_EQ(ToBytes(original), (Bytes{1, 2}));
    EXPECT_EQ(original.Length(), 2u);
    EXPECT_EQ(ToBytes(copy), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_FALSE(copy.SharesStorageWith(original));
}

TEST(BufferTest, AppendOfItselfOrItsOwnSlice) {
    TBuffer buffer = FromBytes({1, 2, 3});
    // Source and target are one handle: the bytes added must be those present before the call,
    // even though the block has to grow from 3 bytes to take them.
    buffer.Append(buffer);
    EXPECT_EQ(ToBytes(buffer), (Bytes{1, 2, 3, 1, 2, 3}));
    // The temporary slice is a second holder of the block while the append runs.
    buffer.Append(buffer.Slice(1, 2));
    EXPECT_EQ(ToBytes(buffer), (Bytes{1, 2, 3, 1, 2, 3, 2, 3}));
    // A slice with an offset into a block it holds alone.
    TBuffer tail = FromBytes({9, 8, 7, 6}).Slice(2);
    tail.Append(tail);
    EXPECT_EQ(ToBytes(tail), (Bytes{7, 6, 7, 6}));
}

TEST(BufferTest, ConcatenationLeavesBothOperands) {
    const TBuffer left = FromBytes({1});
    const TBuffer right = FromBytes({2, 3});
    EXPECT_EQ(ToBytes(left + right), (Bytes{1, 2, 3}));
    EXPECT_EQ(ToBytes(left + TBuffer()), (Bytes{1}));
    EXPECT_EQ(ToBytes(left), (Bytes{1}));
    EXPECT_EQ(ToBytes(right), (Bytes{2, 3}));
}

TEST(BufferTest, NumbersAppendMostSignificantByteFirst) {
    TBuffer buffer;
    buffer.AppendU16BE(0x0102);
    buffer.AppendU32BE(0xA1B2C3D4);
    EXPECT_EQ(ToBytes(buffer), (Bytes{0x01, 0x02, 0xA1, 0xB2, 0xC3, 0xD4}));
}

// A block that is too small grows to the larger of twice its capacity and its size plus twice the
// insert. Full at 16 with one more byte: max(32, 16 + 2) is 32. Empty with 5 bytes: max(0, 0 + 10)
// is 10.
TEST(BufferTest, GrowthDoublesOrTakesTwiceTheInsert) {
    TBuffer full = FromBytes(Sequence(16));
    EXPECT_EQ(full.Capacity(), 16u);
    full.AppendByte(16);
    EXPECT_EQ(full.Capacity(), 32u);
    EXPECT_EQ(ToBytes(full), Sequence(17));

    TBuffer empty;
    empty.Append(FromBytes(Sequence(5)));
    EXPECT_EQ(empty.Capacity(), 10u);

    TBuffer bytewise;
    bytewise.AppendByte(1);
    EXPECT_EQ(bytewise.Capacity(), 2u);
}

TEST(BufferTest, MakeUniqueMovesASoleSliceToTheStartAndKeepsCapacity) {
    TBuffer buffer = FromBytes(Sequence(8));
    buffer.AppendByte(8);  // capacity 16
    TBuffer tail = buffer.Slice(5);
    // Letting go of the first handle's block leaves the tail as its sole holder, still at offset
    // 5.
    buffer = TBuffer();
    EXPECT_EQ(tail.BlockHolders(), 1);
    EXPECT_EQ(tail.Offset(), 5u);
    tail.MakeUnique();
    EXPECT_EQ(tail.Offset(), 0u);
    // The capacity of 16 shows that the four bytes moved within the old block; a new block made
    // for the slice would be smaller.
    EXPECT_EQ(tail.Capacity(), 16u);
    EXPECT_EQ(ToBytes(tail), (Bytes{5, 6, 7, 8}));
}

TEST(BufferTest, MakeUniqueOfASharedSliceCopiesJustTheSlice) {
    const TBuffer buffer = FromBytes(Sequence(8));
    TBuffer slice = buffer.Slice(2, 3);
    EXPECT_EQ(buffer.BlockHolders(), 2);
    slice.MakeUnique();
    EXPECT_EQ(buffer.BlockHolders(), 1);
    // The new block is sized for the 3 bytes of the slice, not for the 8 of the block it left.
    EXPECT_EQ(slice.Capacity(), 3u);
    EXPECT_EQ(ToBytes(slice), (Bytes{2, 3, 4}));
    // A slice at the very end is empty but holds the block; making it unique leaves it like a
    // default buffer, with no storage.
    TBuffer empty = buffer.Slice(8);
    empty.MakeUnique();
    EXPECT_EQ(empty.Capacity(), 0u);
    EXPECT_EQ(empty.Data(), nullptr);
}

TEST(BufferTest, EqualityComparesBytes) {
    EXPECT_EQ(FromBytes({1, 2}), FromBytes({0, 1, 2}).Slice(1));
    EXPECT_FALSE(FromBytes({1, 2}) == FromBytes({1, 3}));
    // An empty slice that still has a block equals a default buffer that has no bytes at all.
    EXPECT_EQ(TBuffer(), FromBytes({4}).Slice(1));
}

TEST(BufferTest, BlockInsertAtAPositionInsideOrPastTheEnd) {
    TBufferBlock block;
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The insert of 3 bytes into an empty block also sets the capacity to 6, which the next insert
    // relies on.
    block.Insert(7, abc, 3);  // clamped to the end
    const uint8_t x = 'x';
    block.Insert(1, &x, 1);  // fits: capacity 6
    EXPECT_EQ(block.capacity, 6u);
    block.Insert(0, abc, 3);  // grows to max(12, 4 + 6)
    EXPECT_EQ(block.capacity, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data), block.size), "abcaxbc");
    // The block is used here without a handle around it, so the test frees the bytes itself.
    delete[] block.data;
}

// Random operations over several handles against a plain byte-vector model: catches
// copy-on-write faults where one handle's write shows through another.
TEST(BufferTest, RandomOperationsMatchAByteVectorModel) {
    constexpr int kHandles = 6;
    // The fixed seed makes a failing step number come up again on the next run.
    std::mt19937 random(20261221);
    std::vector<TBuffer> buffers(kHandles);
    std::vector<Bytes> model(kHandles);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 20000; ++step) {
        const int a = pick(kHandles);
        const int b = pick(kHandles);
        const uint32_t length = static_cast<uint32_t>(model[a].size());
        // The range runs from 0 to length + 2, so some starts and counts reach past the end and
        // exercise the clamping.
        const uint32_t start = static_cast<uint32_t>(pick(static_cast<int>(length) + 3));
        const uint32_t count = pick(5) == 0
                                   ? TBuffer::kToEnd
                                   : static_cast<uint32_t>(pick(static_cast<int>(length) + 3));
        // The model clamps by itself, start first, so that length - from cannot go below zero.
        const uint32_t from = std::min(start, length);
        const uint32_t take = std::min<uint32_t>(count, length - from);
        switch (pick(9)) {
            case 0:  // fresh bytes
            {
                Bytes bytes = Sequence(static_cast<uint32_t>(pick(20)), static_cast<uint8_t>(step));
                buffers[a] = FromBytes(bytes);
                model[a] = bytes;
                break;
            }
            case 1:
                buffers[a] = buffers[b];
                model[a] = model[b];
                break;
            case 2:
                buffers[a].Append(buffers[b]);
                model[a].insert(model[a].end(), model[b].begin(), model[b].end());
                break;
            case 3:
                buffers[a].AppendByte(static_cast<uint8_t>(step));
                model[a].push_back(static_cast<uint8_t>(step));
                break;
            case 4:
                buffers[b] = buffers[a].Slice(start, count);
                model[b] = Bytes(model[a].begin() + from, model[a].begin() + from + take);
                break;
            case 5: {
                TBuffer piece = buffers[a].Cut(start, count);
                // The model copies the range before erasing it, since the erase would leave
                // nothing to copy from.
                Bytes cut(model[a].begin() + from, model[a].begin() + from + take);
                model[a].erase(model[a].begin() + from, model[a].begin() + from + take);
                // The piece is stored after a has been shortened. When a and b are the same
                // handle, the piece replaces the remainder in both buffer and model.
                buffers[b] = piece;
                model[b] = cut;
                break;
            }
            case 6:
                buffers[a] = buffers[a] + buffers[b];
                model[a].insert(model[a].end(), model[b].begin(), model[b].end());
                break;
            case 7:
                // This changes where the bytes are stored but not the bytes, so the model has no
                // counterpart.
                buffers[a].MakeUnique();
                break;
            case 8:
                // Appends can double a handle's length, so long ones are cut back to 8 bytes now
                // and then.
                if (model[a].size() > 64) {
                    buffers[a] = buffers[a].Slice(0, 8);
                    model[a].resize(8);
                }
                break;
        }
        // All handles are compared, not just a and b, because a write that leaks through a shared
        // block shows up in a handle the step did not name.
        for (int h = 0; h < kHandles; ++h) {
            ASSERT_EQ(ToBytes(buffers[h]), model[h]) << "step " << step << " handle " << h;
            ASSERT_LE(buffers[h].Offset() + buffers[h].Length(), buffers[h].Capacity() + 0u);
        }
    }
}

}  // namespace
