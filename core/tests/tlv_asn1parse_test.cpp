// The codec's view of runs of standard tags against an independent DER parser.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/tests/support/external_tool.h"
#include "core/tests/support/tlv_samples.h"
#include "core/tlv_codec.h"

namespace {

// One row of the comparison: Walk fills it from the codec and Asn1Parse from the tool. The
// defaulted equality lets whole vectors be compared, so the order of the rows counts as well as
// their fields.
struct Line {
    uint32_t offset;
    uint32_t depth;
    uint32_t header;
    uint32_t length;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << l.offset << ":d=" << l.depth << " hl=" << l.header << " l=" << l.length;
}

// Records an item before going into its value, which is the order in which asn1parse prints. The
// offset is taken from base, the start of the whole run, at every depth.
void Walk(TlvBuffer* level, const uint8_t* base, uint32_t depth, std::vector<Line>& out) {
    TlvItem item;
    for (int more = TlvFirstItem(level, &item); more; more = TlvNextItem(level, &item)) {
        out.push_back({static_cast<uint32_t>(item.itemStart - base), depth,
                       item.itemSize - item.value.length, item.value.length});
        if (TlvIsConstructed(item.tag)) {
            // Walking moves the cursor of the buffer it is given, so the recursion gets a copy and
            // the item stays as it was found.
            TlvBuffer inner = item.value;
            Walk(&inner, base, depth + 1, out);
        }
    }
}

std::vector<Line> Asn1Parse(const std::string& path) {
    const coretest::ToolResult result =
        coretest::RunTool({"openssl", "asn1parse", "-inform", "DER", "-i", "-in", path});
    // The ASSERT macros need a function returning void, so a failed run is recorded here and
    // parsing goes on.
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<Line> lines;
    std::istringstream text(result.out);
    std::string row;
    while (std::getline(text, row)) {
        Line line{};
        // A row such as "3:d=1 hl=2 l=1 prim: ..." gives 3, 1, 2, 1. Rows that do not yield four
        // numbers are dropped.
        if (std::sscanf(row.c_str(), " %u:d=%u hl=%u l=%u", &line.offset, &line.depth, &line.header,
                        &line.length) == 4) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(TlvAgainstAsn1Parse, OffsetsHeadersAndDepthsAgree) {
    std::mt19937 random(20261221);
    coretest::TempDir dir;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> run =
            coretest::RandomRun(random, 3 + round, 1 + round % 5, round == 11 ? 300 : 140);
        if (round == 10) {
            // Long forms 82 and 83.
            std::vector<uint8_t> big(70000, 0x5A);
            // Growing may move the vector, so it comes before run.data() is taken. The new header,
            // 04 83 01 11 70, needs 5 of the 16 spare bytes.
            run.resize(run.size() + big.size() + 16);
            TlvBuffer b{run.data(), static_cast<uint32_t>(run.size() - big.size() - 16), 0};
            ASSERT_EQ(TlvAddValue(&b, 0x04, big.data(), 70000, kTlvAppend), 1);
            run.resize(b.length);
        }
        const std::string path = dir.File("run" + std::to_string(round) + ".der");
        coretest::WriteFileBytes(path, run);
        TlvBuffer buffer{run.data(), static_cast<uint32_t>(run.size()), 0};
        std::vector<Line> ours;
        Walk(&buffer, run.data(), 0, ours);
        const std::vector<Line> theirs = Asn1Parse(path);
        // Two empty lists would compare equal, so the tool must have produced rows.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs);

        // The split of the top level sees the same items as the walk.
        std::vector<TlvItem> items(ours.size() + 1);
        const uint32_t count =
            TlvParseItems(&buffer, items.data(), static_cast<uint32_t>(items.size()));
        uint32_t topLevel = 0;
        for (const Line& line : theirs) {
            if (line.depth == 0) {
                ASSERT_LT(topLevel, count);
                EXPECT_EQ(static_cast<uint32_t>(items[topLevel].itemStart - run.data()),
                          line.offset);
                EXPECT_EQ(items[topLevel].itemSize, line.header + line.length);
                ++topLevel;
            }
        }
        // Catches top-level items that the split reports beyond those of the tool.
        EXPECT_EQ(topLevel, count);
    }
}

}  // namespace
