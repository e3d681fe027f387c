// The compact value bytes and texts of node records: in place up to their inline size, on the
// heap beyond it, and the same container behaviour on both sides of that line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/model/node_text.h"
#include "editor/model/value_bytes.h"

namespace {

std::vector<uint8_t> Counting(size_t size, uint8_t from = 1) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(from + i);
    }
    return bytes;
}

class ValueBytesSizes : public testing::TestWithParam<size_t> {};

// Sizes around the inline limit, where a value moves between the record and the heap.
INSTANTIATE_TEST_SUITE_P(AroundTheInlineLimit, ValueBytesSizes,
                         testing::Values(0, 1, TValueBytes::kInline - 1, TValueBytes::kInline,
                                         TValueBytes::kInline + 1, 300));

TEST_P(ValueBytesSizes, HoldCopyAndMoveTheirBytes) {
    const std::vector<uint8_t> expected = Counting(GetParam());
    TValueBytes bytes(expected);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(bytes.empty(), expected.empty());
    EXPECT_EQ(bytes.ToVector(), expected);

    TValueBytes copy(bytes);
    ASSERT_EQ(copy, expected);
    if (!expected.empty()) {
        copy[0] = 0xEE;  // a copy owns its bytes
        EXPECT_EQ(bytes, expected);
    }
    TValueBytes moved(std::move(bytes));
    EXPECT_EQ(moved, expected);
    EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move): a moved-from value is empty

    TValueBytes assigned = {0x01};
    assigned = moved;
    EXPECT_EQ(assigned, expected);
    assigned = assigned;  // NOLINT: self-assignment keeps the bytes
    EXPECT_EQ(assigned, expected);
}

TEST_P(ValueBytesSizes, AssignFromTheirOwnBytes) {
    const std::vector<uint8_t> expected = Counting(GetParam());
    for (size_t cut = 0; cut <= expected.size(); cut += expected.size() / 3 + 1) {
        TValueBytes bytes(expected);
        bytes.assign(bytes.begin() + cut, bytes.end());
        EXPECT_EQ(bytes, std::vector<uint8_t>(expected.begin() + cut, expected.end())) << cut;
    }
}

TEST_P(ValueBytesSizes, ResizeKeepsTheHeadAndZeroFillsTheTail) {
    const std::vector<uint8_t> start = Counting(GetParam());
    for (size_t size : {size_t{0}, size_t{3}, TValueBytes::kInline, TValueBytes::kInline + 5,
                        start.size(), start.size() + 20}) {
        TValueBytes bytes(start);
        bytes.resize(size);
        std::vector<uint8_t> expected = start;
        expected.resize(size);
        EXPECT_EQ(bytes, expected) << start.size() << " -> " << size;
    }
}

TEST(ValueBytes, FillAndCheckedAccess) {
    TValueBytes bytes;
    bytes.assign(2041, 0xAB);
    EXPECT_EQ(bytes, std::vector<uint8_t>(2041, 0xAB));
    EXPECT_EQ(bytes.at(2040), 0xAB);
    EXPECT_THROW(bytes.at(2041), std::out_of_range);
    bytes.assign(2, 0x07);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x07, 0x07}));
    bytes.clear();
    EXPECT_TRUE(bytes.empty());
    EXPECT_THROW(bytes.at(0), std::out_of_range);
}

class NodeTextSizes : public testing::TestWithParam<size_t> {};

INSTANTIATE_TEST_SUITE_P(AroundTheInlineLimit, NodeTextSizes,
                         testing::Values(0, 1, TNodeText::kInline, TNodeText::kInline + 1, 200));

TEST_P(NodeTextSizes, HoldCompareAndShareTheirText) {
    std::string expected;
    for (size_t i = 0; i < GetParam(); ++i) {
        expected += static_cast<char>('a' + i % 26);
    }
    TNodeText text(expected);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.str(), expected);
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(text.size(), expected.size());

    TNodeText copy = text;
    text = "other";  // replacing one copy leaves the other as it was
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(text, "other");
    TNodeText moved = std::move(copy);
    EXPECT_EQ(moved, expected);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
    moved = moved;              // NOLINT: self-assignment keeps the text
    EXPECT_EQ(moved, expected);
    EXPECT_EQ("[" + moved + "]", "[" + expected + "]");
}

TEST(NodeText, LongCopiesShareOneBlockAndOutliveTheOriginal) {
    const std::string caption = "Номер карты держателя";  // longer than the inline limit
    auto original = std::make_unique<TNodeText>(caption);
    TNodeText copy = *original;
    EXPECT_EQ(copy.data(), original->data());  // one block
    original.reset();
    EXPECT_EQ(copy, caption);  // the block lives while a copy does
}

TEST(NodeTextPool, GivesOneBlockPerLongTextAndCopiesOfShortOnes) {
    TNodeTextPool pool;
    const std::string caption = "Наименование владельца";
    const TNodeText a = pool.Get(caption);
    const TNodeText b = pool.Get(std::string(caption));
    EXPECT_EQ(a, caption);
    EXPECT_EQ(a.data(), b.data());
    EXPECT_NE(pool.Get("Другой текст подписи").data(), a.data());
    EXPECT_EQ(pool.Get("short"), "short");
    pool.Clear();
    EXPECT_EQ(a, caption);  // texts handed out stay valid after the pool is emptied
    EXPECT_NE(pool.Get(caption).data(), a.data());
}

}  // namespace
