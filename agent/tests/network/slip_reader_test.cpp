/*
 * Checks SLIP framing at two levels: the codec tests call SlipDecode and SlipEncode directly,
 * while the reader tests put a TSlipReader on a FakeConnection and script its input through a
 * FakeLine. Test and connection share that line, so a test can add bytes between calls, set a
 * fault or count receives afterwards. An empty buffer from ReadSlipFrame stands for no completed
 * frame, so lengths are checked before a result is kept.
 */
#include "agent/network/slip_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/network/slip_codec.h"
#include "agent/tests/network/support/fake_connection.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const TBuffer& b) {
    return Bytes(b.Data(), b.Data() + b.Length());
}

// The name becomes the suffix of the generated test, so it must be unique in its table and hold
// only letters, digits and underscores.
struct DecodeRow {
    const char* name;
    Bytes escaped;
    Bytes plain;
};

class SlipDecodeTable : public testing::TestWithParam<DecodeRow> {};

TEST_P(SlipDecodeTable, Decodes) {
    const DecodeRow& row = GetParam();
    EXPECT_EQ(ToBytes(SlipDecode(TBuffer(row.escaped.data(), row.escaped.size()))), row.plain);
}

// An ESC swallows the byte after it unless that byte is 0xDC, 0xDD or another ESC: 01 DB 41 02
// gives 01 02, while DB DB DC gives C0 because the second ESC leaves the escape pending.
INSTANTIATE_TEST_SUITE_P(
    Slip, SlipDecodeTable,
    testing::Values(DecodeRow{"plain", {0x01, 0x41, 0x02}, {0x01, 0x41, 0x02}},
                    DecodeRow{"escaped_end", {0xDB, 0xDC}, {0xC0}},
                    DecodeRow{"escaped_esc", {0xDB, 0xDD}, {0xDB}},
                    DecodeRow{
                        "esc_then_other_yields_nothing", {0x01, 0xDB, 0x41, 0x02}, {0x01, 0x02}},
                    DecodeRow{"repeated_esc_rearms", {0xDB, 0xDB, 0xDC}, {0xC0}},
                    DecodeRow{"trailing_esc_yields_nothing", {0x05, 0xDB}, {0x05}}),
    [](const auto& info) { return std::string(info.param.name); });

// 0xDC and 0xDD carry a meaning only straight after an ESC, so on their own they go out unchanged.
TEST(SlipEncode, EscapesEndAndEscOnly) {
    const Bytes plain = {0xC0, 0x01, 0xDB, 0xDC, 0xDD};
    EXPECT_EQ(ToBytes(SlipEncode(TBuffer(plain.data(), plain.size()))),
              (Bytes{0xDB, 0xDC, 0x01, 0xDB, 0xDD, 0xDC, 0xDD}));
}

TEST(SlipEncode, RoundTripsEveryByteValue) {
    Bytes all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<uint8_t>(i));
    }
    const TBuffer encoded = SlipEncode(TBuffer(all.data(), all.size()));
    // 254 values take one byte each, 0xC0 and 0xDB take two: 254 + 4 = 258.
    EXPECT_EQ(encoded.Length(), 258u);
    EXPECT_EQ(ToBytes(SlipDecode(encoded)), all);
}

// Every stream is fed at once; the reader is then asked until it has nothing more.
struct ReaderRow {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
};

class SlipReaderTable : public testing::TestWithParam<ReaderRow> {};

TEST_P(SlipReaderTable, ReadsFrames) {
    const ReaderRow& row = GetParam();
    auto line = std::make_shared<FakeLine>();
    line->Feed(row.stream);
    FakeConnection connection(line);
    TSlipReader reader(&connection);
    std::vector<Bytes> got;
    for (int i = 0; i < 20; ++i) {
        const TBuffer frame = reader.ReadSlipFrame();
        if (frame.Length() != 0) {
            got.push_back(ToBytes(frame));
        }
    }
    EXPECT_EQ(got, row.frames);
}

// In the shared END row the END after 11 closes that frame, so 22 lies between frames and is
// dropped, and the next END opens the frame holding 33.
INSTANTIATE_TEST_SUITE_P(
    Slip, SlipReaderTable,
    testing::Values(
        ReaderRow{"one_frame", {0xC0, 0x41, 0x01, 0xC0}, {{0x41, 0x01}}},
        ReaderRow{"repeated_end_keeps_frame_open", {0xC0, 0xC0, 0x41, 0x02, 0xC0}, {{0x41, 0x02}}},
        ReaderRow{"shared_end_loses_middle_frame",
                  {0xC0, 0x11, 0xC0, 0x22, 0xC0, 0x33, 0xC0},
                  {{0x11}, {0x33}}},
        ReaderRow{"bytes_between_frames_dropped",
                  {0xC0, 0x11, 0xC0, 0x55, 0x66, 0xC0, 0x22, 0xC0},
                  {{0x11}, {0x22}}},
        ReaderRow{"bytes_before_first_end_dropped", {0x55, 0x66, 0xC0, 0x11, 0xC0}, {{0x11}}},
        ReaderRow{"escapes_decoded", {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}, {{0xC0, 0xDB}}},
        ReaderRow{"unfinished_frame_not_delivered", {0xC0, 0x11, 0x22}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The opening END and 0x41 are consumed by a call that returns nothing, so the reader has to keep
// its partial frame between calls.
TEST(SlipReader, FrameMaySpanCalls) {
    auto line = std::make_shared<FakeLine>();
    FakeConnection connection(line);
    TSlipReader reader(&connection);
    line->Feed({0xC0, 0x41});
    EXPECT_EQ(reader.ReadSlipFrame().Length(), 0u);
    line->Feed({0x42, 0xC0});
    EXPECT_EQ(ToBytes(reader.ReadSlipFrame()), (Bytes{0x41, 0x42}));
}

TEST(SlipReader, OverlongFrameIsDiscardedAndReaderResynchronises) {
    auto line = std::make_shared<FakeLine>();
    FakeConnection connection(line);
    TSlipReader reader(&connection);
    Bytes stream = {0xC0};
    stream.insert(stream.end(), TSlipReader::kMaxRawFrame + 10, 0x55);
    // If the first END here were taken as a close, 0x41 0x01 would count as bytes between frames
    // and got would stay empty.
    stream.insert(stream.end(), {0xC0, 0x41, 0x01, 0xC0});
    line->Feed(stream);
    std::vector<Bytes> got;
    for (int i = 0; i < 5; ++i) {
        const TBuffer frame = reader.ReadSlipFrame();
        if (frame.Length() != 0) {
            got.push_back(ToBytes(frame));
        }
    }
    // The rest of the long frame is dropped; its closing END opens the next frame.
    EXPECT_EQ(got, (std::vector<Bytes>{{0x41, 0x01}}));
}

TEST(SlipReader, NoiseDoesNotKeepOneCallBusy) {
    auto line = std::make_shared<FakeLine>();
    FakeConnection connection(line);
    TSlipReader reader(&connection);
    line->Feed(Bytes(20000, 0xC0));  // an endless run of END bytes never completes a frame
    EXPECT_EQ(reader.ReadSlipFrame().Length(), 0u);
    EXPECT_LE(line->receiveCalls, static_cast<int>(TSlipReader::kReadBudget));
    // Input left over shows that the call returned before draining all 20000 bytes.
    EXPECT_FALSE(line->input.empty());
}

TEST(SlipReader, FailedReceiveMarksThePort) {
    auto line = std::make_shared<FakeLine>();
    // No input is fed, so the very first Receive answers -1; the empty frame alone would look like
    // an idle line.
    line->failReceive = true;
    FakeConnection connection(line);
    TSlipReader reader(&connection);
    EXPECT_EQ(reader.ReadSlipFrame().Length(), 0u);
    EXPECT_TRUE(reader.PortFailed());
}

}  // namespace
