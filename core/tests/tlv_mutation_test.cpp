// Mutated runs through the searches and splits: no read outside the run, no hang. Meant for the
// sanitizer build, where any stray access is a report.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "core/tests/support/tlv_samples.h"
#include "core/tlv_codec.h"
#include "core/tlv_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Applies one to four random edits: a random byte, a byte from the table, a truncation, an
// insertion or a single flipped bit. A truncation at index 0 empties the run, and the loop must
// stop then because the next position would be taken modulo zero.
void Mutate(std::mt19937& random, Bytes& bytes) {
    static const uint8_t kInteresting[] = {0x00, 0x1F, 0x20, 0x3F, 0x7F, 0x80, 0x81, 0x82,
                                           0x83, 0x84, 0x85, 0x9F, 0xBF, 0xDF, 0xFF, 0xE5};
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits && !bytes.empty(); ++i) {
        const size_t at = random() % bytes.size();
        switch (random() % 5) {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes[at] = kInteresting[random() % std::size(kInteresting)];
                break;
            case 2:
                // Cutting the tail leaves lengths in the remaining bytes that can promise more
                // data than the run still has.
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<long>(at),
                             kInteresting[random() % std::size(kInteresting)]);
                break;
            default:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
        }
    }
}

// Checks the nesting of ranges: the item lies in the run and its value lies in the item. A failed
// ASSERT returns from this helper only, so callers carry on until the test loop looks for a fatal
// failure.
void ExpectInside(const Bytes& run, const TlvItem& item) {
    const uint8_t* begin = run.data();
    const uint8_t* end = run.data() + run.size();
    ASSERT_GE(item.itemStart, begin);
    ASSERT_LE(item.itemStart + item.itemSize, end);
    ASSERT_GE(item.value.data, item.itemStart);
    ASSERT_LE(item.value.data + item.value.length, item.itemStart + item.itemSize);
}

void Exercise(Bytes run) {
    // Exactly the mutated size on the heap: a read one past the end is a sanitizer report.
    TlvBuffer buffer{run.data(), static_cast<uint32_t>(run.size()), 0};
    TlvItem item;
    uint32_t steps = 0;
    uint32_t lastCursor = 0;
    for (int more = TlvFirstItem(&buffer, &item); more; more = TlvNextItem(&buffer, &item)) {
        ExpectInside(run, item);
        // A cursor that grows on every step proves that the walk makes progress. Since an item
        // takes at least one byte, more steps than bytes would also mean a walk that does not end.
        ASSERT_GT(buffer.cursor, lastCursor);
        lastCursor = buffer.cursor;
        ASSERT_LE(++steps, run.size());
        if (TlvIsConstructed(item.tag)) {
            TlvItem child;
            // The children are walked through a copy of the value buffer, so the cursor of the
            // outer item stays as it was. Only one level of nesting is entered.
            TlvBuffer inner = item.value;
            for (int m = TlvFirstItem(&inner, &child); m; m = TlvNextItem(&inner, &child)) {
                ExpectInside(run, child);
            }
        }
    }
    for (uint32_t tag : {0u, 0x04u, 0x9F02u, 0xDF7F01u, 0x5F20u}) {
        item = TlvItem{};
        // The tag goes in as the search key, and the same item comes back filled with what was
        // found.
        item.tag = tag;
        if (TlvFind(&buffer, &item)) {
            ExpectInside(run, item);
        }
        char text[16];
        const uint32_t copied = TlvGetString(&buffer, tag, text, sizeof text);
        // Strictly less than the 16 bytes offered, which leaves room for a terminator.
        ASSERT_LT(copied, sizeof text);
        TlvGetNumber(&buffer, tag, 0);
    }
    // No run can hold more items than bytes, so this is room enough for each mode. The extra entry
    // keeps the array non-empty when the run is empty.
    std::vector<TlvItem> items(run.size() + 1);
    for (uint8_t mode : {kTlvParseWhole, kTlvParseHeaders, kTlvParseTags}) {
        const uint32_t count = TlvParseList(&buffer, items.data(), 0, mode);
        ASSERT_LE(count, items.size());
        for (uint32_t i = 0; i < count && mode == kTlvParseWhole; ++i) {
            ExpectInside(run, items[i]);
        }
    }
    // Deletion edits the bytes in place, so it gets its own copy and the stream lookup below still
    // sees the mutated run.
    Bytes copy = run;
    TlvBuffer editable{copy.data(), static_cast<uint32_t>(copy.size()), 0};
    TlvDeleteItem(&editable, 0x04, static_cast<uint32_t>(copy.size()), 0);
    ASSERT_LE(editable.length, copy.size());
    TlvRemoveAll(&editable, 0x9F02);

    MemoryStream stream;
    stream.Write(run.data(), static_cast<uint32_t>(run.size()));
    TLVStream resource(&stream);
    char out[8];
    // Goes in as the capacity of out and comes back as the length copied, which may not exceed
    // that capacity.
    uint32_t size = sizeof out;
    resource.FindRecordValue(0x04040404, 0x04, out, &size);
    ASSERT_LE(size, sizeof out);
}

TEST(TlvMutation, SearchesAndSplitsStayInsideTheRun) {
    // The fixed seed repeats the same random sequence, so the round number in a failure message
    // leads back to the failing input.
    std::mt19937 random(0x4B6F7276);
    // The loop ends at the round limit or after three seconds, whichever comes first, so slow
    // instrumented builds finish in time with fewer rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (rounds < 200000 && std::chrono::steady_clock::now() < deadline) {
        Bytes run = coretest::RandomRun(random, 1 + static_cast<int>(random() % 6), 4, 20);
        Mutate(random, run);
        Exercise(std::move(run));
        // An ASSERT inside Exercise leaves only that function, so the failure has to be picked up
        // here to stop the loop.
        if (HasFatalFailure()) {
            FAIL() << "at round " << rounds;
        }
        ++rounds;
    }
    // Keeps the test from passing on a machine so slow that hardly any input was tried.
    EXPECT_GT(rounds, 100);
}

}  // namespace
