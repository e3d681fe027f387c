/*
 * Checks, with GoogleTest, how a TSmartPad object talks to a payment device over a scripted serial
 * line in its binary and ASCII framings, and how it finds the line speed. The exchange tests queue
 * device replies with Answer, one element per request frame, call a command on pad_, then compare
 * the frames written, ResultCode and the reply buffer. Once the queued replies run out the line is
 * silent and the command ends by timeout. Timeouts are measured on clock_, not on real time. The
 * SpeedDetection tests replace the queue with a small terminal model that reacts to each write
 * according to the current line speed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "terminal/binary_frame.h"
#include "terminal/smart_pad.h"
#include "terminal/terminal_link_error.h"
#include "terminal/tests/support/openssl_tool.h"
#include "terminal/tests/support/smart_pad_fixture.h"

namespace {

WireBytes Wire(const std::string& hex) {
    return BytesOfHex(hex);
}

// ---- frames on the wire

TEST(BinaryFrame, WorkedExamples) {
    // A frame is 02, the bytes as upper-case hexadecimal text, a check byte in the same text form,
    // then 03 03. The check is the XOR of the bytes and the leading 02: for A5 01 00 00 that is A5
    // ^ 01 ^ 02 = A6, sent as 41 36.
    struct Case {
        WireBytes slice;
        const char* wire;
    };
    const Case cases[] = {
        {{0x50, 0x00, 0x00}, "0235303030303035320303"},
        {{0x26, 0x00, 0x00}, "0232363030303032340303"},
        {{0xA5, 0x01, 0x00, 0x00},
         "024135303130303030413603"
         "03"},
        {{0x15, 0x06, 0x00, 0x3C, 0x3C, 0x04, 0x00, 0x00, 0x09},
         "0231353036303033433343303430303030303931430303"},
    };
    for (const Case& c : cases) {
        uint8_t frame[kMaxFrameBytes];
        const size_t size = BuildHexFrame(c.slice.data(), c.slice.size(), frame);
        EXPECT_EQ(HexOf(frame, size), c.wire);
        EXPECT_EQ(WireBytes(frame, frame + size), HexFrame(c.slice));  // the device's own view
    }
    // Reply example: status 0, total 2, data 12 34.
    EXPECT_EQ(HexOf(BinaryAnswer(0, 2, {0x12, 0x34})), "023030303230303132333432360303");
}

// Opens the link in binary mode before each test, so the tests start with a usable pad_ and script
// only the replies.
class BinaryExchange : public SmartPadFixture {
  protected:
    void SetUp() override { OpenBinary(); }
};

TEST_F(BinaryExchange, StatusRequestAndSuccess) {
    Answer({BinaryAnswer(0, 0, {})});
    EXPECT_TRUE(pad_->GetStatus());
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(HexOf(Requests()[0]), "0235303030303035320303");
    EXPECT_EQ(pad_->ResultCode, 0);
    EXPECT_EQ(pad_->Connector->ResponseTimeout, 0u);  // reset for the next command
}

// The reply's first three decoded bytes, status 00 and total 02 00 with the low byte first, are a
// header. They are stripped, so Reply() begins with the data byte 12.
TEST_F(BinaryExchange, ReplyDataLandsAtTheStartOfTheReplyBuffer) {
    Answer({Wire("023030303230303132333432360303")});
    EXPECT_TRUE(pad_->GetStatus());
    ASSERT_EQ(pad_->ReplyLength(), 2);
    EXPECT_EQ(HexOf(pad_->Reply(), 2), "1234");
}

TEST_F(BinaryExchange, SetSpeedGoesOutAsTheWorkedExample) {
    Answer({BinaryAnswer(0, 0, {})});
    EXPECT_TRUE(pad_->SetSpeed(9));
    EXPECT_EQ(HexOf(Requests().at(0)), "0231353036303033433343303430303030303931430303");
}

// The 3-byte header and 297 data bytes make 300 bytes, cut into slices of 124, 124 and 52. Each
// slice gets its own frame and its own answer. Status 7 in the first two answers must not fail the
// command, because the last answer alone decides.
TEST_F(BinaryExchange, LongRequestIsSlicedAndOnlyTheLastAnswerCounts) {
    WireBytes payload(297);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(i);
    }
    Answer({BinaryAnswer(7, 0, {}), BinaryAnswer(7, 0, {}), BinaryAnswer(0, 0, {})});
    EXPECT_TRUE(pad_->SendParameters(payload.data(), 297));
    const auto frames = Requests();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), HexFrameSize(124));
    EXPECT_EQ(frames[1].size(), HexFrameSize(124));
    EXPECT_EQ(frames[2].size(), HexFrameSize(52));
    WireBytes joined;
    for (const auto& d : DecodedRequests()) {
        joined.insert(joined.end(), d.begin(), d.end());
    }
    // The header appears once, in the first slice: command EA, then the payload length 297 =
    // 0x0129 with the low byte first.
    EXPECT_EQ(joined, WireBytes({0xEA, 0x29, 0x01}) + payload);
}

// Two data bytes behind a failing status are an extended code, low byte first: 34 12 reads as
// 0x1234. DeviceErrorCode() then reports this code instead of the plain status 14.
TEST_F(BinaryExchange, TerminalErrorCarriesTheExtendedCode) {
    Answer({BinaryAnswer(14, 2, {0x34, 0x12})});
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 14);
    EXPECT_EQ(pad_->ExtendedCode, 0x1234);
    EXPECT_EQ(pad_->DeviceErrorCode(), 0x1234);
}

// Only the first block carries status and total; later blocks are bare data. The engine asks for
// each of them with command 0x26 until 100 + 120 + 80 bytes reach the announced 300, hence three
// requests for three blocks.
TEST_F(BinaryExchange, MultiBlockReplyIsReassembledInOrder) {
    WireBytes all(300);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint8_t>(i * 7);
    }
    const WireBytes first(all.begin(), all.begin() + 100);
    const WireBytes second(all.begin() + 100, all.begin() + 220);
    const WireBytes third(all.begin() + 220, all.end());
    Answer({BinaryAnswer(0, 300, first), HexFrame(second), HexFrame(third)});
    EXPECT_TRUE(pad_->GetStatus());
    ASSERT_EQ(pad_->ReplyLength(), 300);
    EXPECT_EQ(WireBytes(pad_->Reply(), pad_->Reply() + 300), all);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(HexOf(requests[1]), "0232363030303032340303");
    EXPECT_EQ(HexOf(requests[2]), "0232363030303032340303");
}

// Each empty block counts as a round without progress, and the third one in a row ends the command
// with code 38. The first request and three continuations make four, so the fifth queued answer is
// never asked for. The 100 bytes already received are discarded.
TEST_F(BinaryExchange, ThreeAnswersWithoutNewDataGiveUp) {
    Answer({BinaryAnswer(0, 300, WireBytes(100, 1)), HexFrame({}), HexFrame({}), HexFrame({}),
            HexFrame(WireBytes(200, 2))});
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 38);
    EXPECT_EQ(pad_->ReplyLength(), 0);
    EXPECT_EQ(Requests().size(), 4u);
}

// Four empty blocks arrive in total, but never three in a row: the block 2, 3 between the pairs
// resets the count. A counter over the whole reply would give up before 4, 5, 6 arrive.
TEST_F(BinaryExchange, ProgressRestartsTheIdleCount) {
    Answer({BinaryAnswer(0, 6, {1}), HexFrame({}), HexFrame({}), HexFrame({2, 3}), HexFrame({}),
            HexFrame({}), HexFrame({4, 5, 6})});
    EXPECT_TRUE(pad_->GetStatus());
    EXPECT_EQ(HexOf(pad_->Reply(), pad_->ReplyLength()), "010203040506");
}

// Silence is treated differently from a malformed reply: no abort command follows, so a single
// request is on the wire.
TEST_F(BinaryExchange, NoAnswerIs233WithoutAbort) {
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 233);
    EXPECT_EQ(Requests().size(), 1u);
}

// The status 5 answer is already waiting before the request goes out. Were it not discarded, it
// would be taken for the reply and the command would fail with 5.
TEST_F(BinaryExchange, StaleBytesAreDrainedBeforeTheRequest) {
    line_->Deliver(BinaryAnswer(5, 0, {}));
    Answer({BinaryAnswer(0, 0, {})});
    EXPECT_TRUE(pad_->GetStatus());
}

// A command sets its own timeout before writing. If the write throws, that timeout must still be
// cleared, or the next command would wait 45 s on a silent line instead of the default 4 s.
TEST_F(BinaryExchange, PortFailureLeavesNoTimeoutBehind) {
    line_->failWrite = true;
    EXPECT_THROW(pad_->SendParameters(nullptr, 0), ETerminalLinkError);  // a 45 s command
    line_->failWrite = false;
    const uint32_t start = clock_.Now();
    EXPECT_FALSE(pad_->GetStatus());  // silent line: the default wait
    EXPECT_GE(clock_.Now() - start, 4000u);
    EXPECT_LT(clock_.Now() - start, 4100u);
}

// Changing the speed has a shorter wait than the default 4000 ms, which keeps probing an
// unanswered speed quick.
TEST_F(BinaryExchange, BinaryWaitUsesTheResponseTimeoutBetweenBytes) {
    const uint32_t start = clock_.Now();
    pad_->SetSpeed(4);  // 2500 ms, silent line
    EXPECT_GE(clock_.Now() - start, 2500u);
    EXPECT_LT(clock_.Now() - start, 2600u);
    EXPECT_EQ(pad_->ResultCode, 233);
}

// One unusable reply and the code it earns by itself. The tests built on it tell that code apart
// from the outcome of the abort that follows it.
struct BadFrameCase {
    const char* name;
    WireBytes answer;
    uint8_t result;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of a byte dump of the struct.
void PrintTo(const BadFrameCase& c, std::ostream* os) {
    *os << c.name;
}

class BinaryBadFrame : public BinaryExchange, public ::testing::WithParamInterface<BadFrameCase> {};

// Every malformed or corrupt reply ends in an exchange of the abort command 0x14, whose own
// outcome (here: success) replaces the failure.
TEST_P(BinaryBadFrame, IsJudgedThenAborted) {
    Answer({GetParam().answer, BinaryAnswer(0, 0, {})});
    pad_->GetStatus();
    const auto decoded = DecodedRequests();
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(HexOf(decoded[1]), "140000");
    EXPECT_EQ(pad_->ResultCode, 0);
}

// Answering the abort with the same frame leaves the code that this frame itself earns.
TEST_P(BinaryBadFrame, EarnsItsOwnCode) {
    // The abort's reply is bad too, yet only two requests go out: a failed abort is not aborted
    // again. Otherwise a device that keeps sending garbage would hold the engine in a loop.
    Answer({GetParam().answer, GetParam().answer});
    pad_->GetStatus();
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(pad_->ResultCode, GetParam().result);
    EXPECT_EQ(pad_->ReplyLength(), 0);
}

// The timeout of the abort replaces the code of the bad frame, so the caller sees 233 and not 4 or
// 23.
TEST_P(BinaryBadFrame, OutcomeWhenTheAbortIsNotAnswered) {
    Answer({GetParam().answer});
    pad_->GetStatus();
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(pad_->ResultCode, 233);
    EXPECT_EQ(pad_->ReplyLength(), 0);
}

// Works on its own copy of the frame; at() throws if the position lies outside it, so a mistaken
// index cannot go unnoticed.
WireBytes Mangled(WireBytes frame, size_t at, uint8_t value) {
    frame.at(at) = value;
    return frame;
}

// BadCheck changes the last check digit of 02 "000000" "02" 03 03 at index 8, so the text says 00
// where 02 is due; it alone earns 4, the others 23. LowerCaseHex has a correct check, 0a ^ 02 =
// 08, so nothing but the letter case can cause its refusal. FirstBlockTwoBytes is well framed but
// shorter than the 3-byte header.
INSTANTIATE_TEST_SUITE_P(
    Replies, BinaryBadFrame,
    ::testing::Values(BadFrameCase{"BadCheck", Mangled(BinaryAnswer(0, 0, {}), 8, '0'), 4},
                      BadFrameCase{"NoStx", Wire("3030303030300303"), 23},
                      BadFrameCase{"NoEtx", Wire("02303030303030"), 23},
                      BadFrameCase{"EndRightAfterStart", Wire("020303"), 23},
                      BadFrameCase{"EndOneAfterStart", Wire("02300303"), 23},
                      BadFrameCase{"EndTwoAfterStart", Wire("0230320303"), 23},
                      BadFrameCase{"FirstBlockTwoBytes", HexFrame({0x00, 0x00}), 23},
                      BadFrameCase{"LowerCaseHex", Wire("02") + Text("0000000a08") + Wire("0303"),
                                   23},
                      BadFrameCase{"NotHex", Wire("02") + Text("00000G02") + Wire("0303"), 23},
                      BadFrameCase{"TotalAbove2048", BinaryAnswer(0, 3000, {}), 23},
                      BadFrameCase{"NegativeTotal", BinaryAnswer(0, 0xFFFF, {}), 23}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BinaryExchange, FirstJudgementOfBadFramesIsTheirOwnCode) {
    struct Case {
        WireBytes answer;
        uint8_t result;
    };
    const Case cases[] = {{Mangled(BinaryAnswer(0, 0, {}), 8, '0'), 4},
                          {Wire("020303"), 23},
                          {BinaryAnswer(0, 2049, {}), 23}};
    for (const Case& c : cases) {
        // The abort is answered with the same bad frame: its result is what stays.
        Answer({c.answer, c.answer});
        pad_->GetStatus();
        EXPECT_EQ(pad_->ResultCode, c.result) << HexOf(c.answer);
        EXPECT_EQ(pad_->ReplyLength(), 0);
    }
}

// The upper edge of the allowed total; 2049 is refused. After 500 bytes one continuation goes out,
// and its silence gives 233 with no abort.
TEST_F(BinaryExchange, TotalOf2048IsAccepted) {
    Answer({BinaryAnswer(0, 2048, WireBytes(500, 9))});
    pad_->GetStatus();
    // Accepted: the rest is asked for (and here never comes).
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(pad_->ResultCode, 233);
}

// ---- long replies: every block's raw frame is twice as long as its data

struct BlockLayout {
    const char* name;
    size_t first;  // data bytes in the first block (behind its header)
    size_t later;  // data bytes in each later block
};

void PrintTo(const BlockLayout& layout, std::ostream* os) {
    *os << layout.name;
}

// A layout larger than the total collapses to a single block. ByteThenRest puts one data byte
// behind the header, so the remainder has to be stored from offset 1.
constexpr BlockLayout kBlockLayouts[] = {
    {"Blocks120", 120, 120}, {"OneBlock", 2048, 2048}, {"ByteThenRest", 1, 2048},
    {"Blocks61", 61, 61},    {"Blocks500", 500, 500},  {"Halves", 1024, 1024},
};

// The factor 37 is odd, so any 256 consecutive bytes all differ and a lost or doubled byte shows
// up as a mismatch. Adding count makes the start value depend on the length.
WireBytes Pattern(size_t count) {
    WireBytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + count);
    }
    return bytes;
}

// The frames of a reply announcing total and carrying data, cut as the layout says.
std::vector<WireBytes> ReplyFrames(int total, const WireBytes& data, const BlockLayout& layout) {
    // The first frame is built even when data is shorter than the layout's first block; the limit
    // keeps the iterators inside data.
    size_t at = std::min(layout.first, data.size());
    std::vector<WireBytes> frames{
        BinaryAnswer(0, total, WireBytes(data.begin(), data.begin() + at))};
    // Adds header-less blocks until data is used up, the last one shorter if needed. For 1925
    // bytes in Blocks120 this gives 17 frames: sixteen of 120 bytes and one of 5.
    while (at < data.size()) {
        const size_t n = std::min(layout.later, data.size() - at);
        frames.push_back(HexFrame(WireBytes(data.begin() + at, data.begin() + at + n)));
        at += n;
    }
    return frames;
}

// Each test runs for every pair of total and layout, 7 x 6 = 42 times, with the link already open
// in binary mode.
class LongReply : public BinaryExchange,
                  public ::testing::WithParamInterface<std::tuple<int, BlockLayout>> {};

TEST_P(LongReply, IsReassembledByteForByte) {
    const auto [total, layout] = GetParam();
    const WireBytes data = Pattern(static_cast<size_t>(total));
    const auto frames = ReplyFrames(total, data, layout);
    Answer(frames);
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(pad_->ReadParameters(&reply, &length, true)) << int(pad_->ResultCode);
    EXPECT_EQ(pad_->ResultCode, 0);
    ASSERT_EQ(length, total);
    EXPECT_EQ(WireBytes(reply, reply + length), data);
    const auto decoded = DecodedRequests();
    ASSERT_EQ(decoded.size(), frames.size());  // one request a block, no abort
    for (size_t i = 1; i < decoded.size(); ++i) {
        EXPECT_EQ(HexOf(decoded[i]), "260000");
    }
}

// Announcing one byte more than the reply buffer holds is refused at the first block.
TEST_P(LongReply, OneByteAboveTheLimitIsMalformed) {
    // Only the layout comes from the parameter; the total is fixed at 2049. Even the largest first
    // block, 2048 data bytes, still fits the longest frame, so the announced total is what gets
    // refused.
    const BlockLayout layout = std::get<1>(GetParam());
    const auto frames = ReplyFrames(2049, Pattern(2049), layout);
    // The abort is answered with the same first block: its own judgement stays.
    Answer({frames[0], frames[0]});
    const uint8_t* reply = nullptr;
    int32_t length = 0;
    EXPECT_FALSE(pad_->ReadParameters(&reply, &length, true));
    EXPECT_EQ(pad_->ResultCode, 23);
    EXPECT_EQ(pad_->ReplyLength(), 0);
    const auto decoded = DecodedRequests();
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(HexOf(decoded[1]), "140000");
}

INSTANTIATE_TEST_SUITE_P(Totals, LongReply,
                         ::testing::Combine(::testing::Values(1, 1920, 1921, 1925, 2000, 2047,
                                                              2048),
                                            ::testing::ValuesIn(kBlockLayouts)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so layout and total are joined, as in Blocks61_1921.
                             return std::string(std::get<1>(info.param).name) + "_" +
                                    std::to_string(std::get<0>(info.param));
                         });

// The first two blocks fill 2000 bytes, so 48 of the last 100 are kept. The command still
// succeeds, since the announced total was reached.
TEST_F(BinaryExchange, DataBeyondTheReplyBufferIsNotStored) {
    // Blocks that carry more than the announced 2048 bytes: the surplus is dropped.
    const WireBytes data = Pattern(2100);
    Answer({BinaryAnswer(0, 2048, WireBytes(data.begin(), data.begin() + 1000)),
            HexFrame(WireBytes(data.begin() + 1000, data.begin() + 2000)),
            HexFrame(WireBytes(data.begin() + 2000, data.end()))});
    EXPECT_TRUE(pad_->GetStatus());
    ASSERT_EQ(pad_->ReplyLength(), 2048);
    EXPECT_EQ(WireBytes(pad_->Reply(), pad_->Reply() + 2048),
              WireBytes(data.begin(), data.begin() + 2048));
}

// A frame takes 2n + 5 bytes for n decoded ones. With the 3-byte header, 2048 data bytes give 2 x
// 2051 + 5 = 4107, the limit; one more data byte adds two. The announced total is legal here, so
// the refusal comes from the cut-off end of the frame.
TEST_F(BinaryExchange, FrameLongerThanTheLongestReplyLosesItsTail) {
    const WireBytes tooLong = BinaryAnswer(0, 2048, Pattern(2049));
    ASSERT_EQ(tooLong.size(), static_cast<size_t>(TSmartPad::kMaxReplyFrame) + 2);
    Answer({tooLong, tooLong});
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 23);
    // The longest allowed frame does fit.
    const WireBytes longest = BinaryAnswer(0, 2048, Pattern(2048));
    ASSERT_EQ(longest.size(), static_cast<size_t>(TSmartPad::kMaxReplyFrame));
    Answer({longest});
    EXPECT_TRUE(pad_->GetStatus());
    EXPECT_EQ(pad_->ReplyLength(), 2048);
}

// ReplyLength() counts the 10 bytes that arrived, not the 100 announced, so a caller cannot read
// buffer contents that this reply did not fill.
TEST_F(BinaryExchange, ReplyHandsOutNoMoreThanWasReceived) {
    // A failing status with a partial first block fetches nothing further.
    Answer({BinaryAnswer(5, 100, WireBytes(10, 0xAB))});
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 5);
    EXPECT_EQ(pad_->ReplyLength(), 10);
}

TEST_F(BinaryExchange, FrameCheckIgnoresNoiseAroundTheFrame) {
    Answer({Wire("FF00") + BinaryAnswer(0, 1, {0x42})});
    EXPECT_TRUE(pad_->GetStatus());
    EXPECT_EQ(HexOf(pad_->Reply(), pad_->ReplyLength()), "42");
}

// ---- ASCII framing

class AsciiExchange : public SmartPadFixture {
  protected:
    void SetUp() override { OpenAscii(); }
};

// An ASCII frame carries plain text, and its check is the XOR of the text and the end byte,
// without the start byte: 37 ^ 32 ^ 03 = 06. A command without reply data is complete with the ACK
// alone.
TEST_F(AsciiExchange, StatusIsAnsweredByAck) {
    Answer({{kWireAck}});
    EXPECT_TRUE(pad_->GetStatus());
    EXPECT_EQ(HexOf(Requests().at(0)), "0237320306");
    EXPECT_EQ(Handshakes(), "");
}

// The stored reply leaves out the start byte but keeps the end byte and the check: 5 + 1 + 1 = 7.
// ReadSetting drops the leading "18" and returns three digits plus the terminating zero. One ACK
// follows the arrival of the check byte, the second its successful comparison.
TEST_F(AsciiExchange, DataFrameIsTakenAndAcknowledgedTwice) {
    Answer({WireBytes{kWireAck} + AsciiFrame(kWireStx, "18010", kWireEtx) + WireBytes{kWireEot}});
    char setting[4];
    EXPECT_TRUE(pad_->ReadSetting(setting));
    EXPECT_STREQ(setting, "010");
    EXPECT_EQ(HexOf(Requests().at(0)), "0F31380E07");
    EXPECT_EQ(pad_->ReplyLength(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pad_->Reply()), 6), "18010\x03");
    EXPECT_EQ(Handshakes(), "AA");
}

// A NAK makes the engine send the same frame again, three times at most. The fourth NAK ends the
// command with the code also used for silence.
TEST_F(AsciiExchange, FourNaksEndWith233AfterThreeResends) {
    Answer({{kWireNak}, {kWireNak}, {kWireNak}, {kWireNak}});
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->ResultCode, 233);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        EXPECT_EQ(HexOf(r), "0237320306");
    }
}

TEST_F(AsciiExchange, WrongCheckByteIs23AndOneNak) {
    WireBytes frame = AsciiFrame(kWireSi, "170", kWireSo);
    frame.back() ^= 0x01;
    Answer({WireBytes{kWireAck} + frame + WireBytes{kWireEot}});
    EXPECT_FALSE(pad_->WriteSetting("010"));
    EXPECT_EQ(pad_->ResultCode, 23);
    EXPECT_EQ(Handshakes(), "AN");  // ACK after the check byte, NAK for the failed check
}

TEST_F(AsciiExchange, WriteSettingRequestBytes) {
    Answer({WireBytes{kWireAck} + AsciiFrame(kWireSi, "170", kWireSo) + WireBytes{kWireEot}});
    EXPECT_TRUE(pad_->WriteSetting("010"));
    EXPECT_EQ(HexOf(Requests().at(0)), "0F31373031300E39");
}

TEST_F(AsciiExchange, FrameCutOffBeforeItsEndIsMalformed) {
    // "1" "2" ETX looks like a text "12" whose check is ETX: without the check byte the
    // frame is incomplete whatever its bytes XOR to.
    Answer({WireBytes{kWireAck, kWireStx, 0x31, 0x32, kWireEtx}});
    char setting[4];
    EXPECT_FALSE(pad_->ReadSetting(setting));
    EXPECT_EQ(pad_->ReplyLength(), 3);
    // The expression reduces to 0x31 ^ 0x32 = 0x03, so the same bytes arrive as before.
    // WriteSetting shows the code 23 of the incomplete frame.
    Answer({WireBytes{kWireAck, kWireStx, 0x31, 0x32, 0x03 ^ 0x31 ^ 0x32 ^ 0x03}});
    EXPECT_FALSE(pad_->WriteSetting("010"));
    EXPECT_EQ(pad_->ResultCode, 23);
}

// In ASCII mode the 4 s cover the whole reception. Bytes trickling in every 100 ms for 8 s must
// not extend it, or a chattering line could block the caller.
TEST_F(AsciiExchange, ReceiveDeadlineIsNotRestartedByBytes) {
    line_->onWrite = nullptr;
    const uint32_t start = clock_.Now();
    line_->Deliver({kWireAck}, 10);
    for (uint32_t t = 100; t < 8000; t += 100) {
        line_->Deliver({'x'}, t);
    }
    char setting[4];
    EXPECT_FALSE(pad_->ReadSetting(setting));
    const uint32_t waited = clock_.Now() - start;
    EXPECT_GE(waited, 4000u);
    EXPECT_LT(waited, 4100u);
}

// The ACK throws away the started frame, which is answered with a NAK; the complete frame behind
// it then gets its usual two ACKs. That gives N, A, A.
TEST_F(AsciiExchange, AckInsideAFrameRestartsAndNaks) {
    Answer({WireBytes{kWireStx, '1', kWireAck} + AsciiFrame(kWireStx, "17000", kWireEtx) +
            WireBytes{kWireEot}});
    EXPECT_TRUE(pad_->WriteSetting("000"));
    EXPECT_EQ(Handshakes(), "NAA");
}

// ---- link set-up and speed detection

// A terminal that answers only at its own speed and moves to the speed it is told.
class SpeedDetection : public SmartPadFixture {
  protected:
    // Leaves the link closed, because the tests themselves call AutoBaud or Connect. Writes are
    // recorded before the speed check, so unanswered probes show up in seen_ as well.
    void SetUp() override {
        line_->onWrite = [this](ScriptedLine& line, const WireBytes& written) {
            const uint32_t lineSpeed = line.configurations.back().baudRate;
            const auto request = DecodeHexFrame(written);
            seen_.push_back({lineSpeed, request ? *request : WireBytes{}});
            if (!request || lineSpeed != terminalSpeed_ || silent_) {
                return;
            }
            // The answer goes out before the model changes its speed: a speed command is confirmed
            // at the old speed, and the engine has to reconfigure the line afterwards.
            line.Deliver(BinaryAnswer(0, 0, {}), 5);
            if ((*request)[0] == 0x15) {
                terminalSpeed_ = request->back() == 9 ? 115200 : 9600;
            }
        };
    }

    // Line speed at the time of each write with the decoded request, which is empty when the bytes
    // were no valid binary frame.
    std::vector<std::pair<uint32_t, WireBytes>> seen_;
    uint32_t terminalSpeed_ = 9600;
    bool silent_ = false;
};

// A probe is itself a speed command carrying the code of the speed it is sent at: 4 for 9600, 9
// for 115200. From 115200 to 9600, the probe at 9600 stays unanswered, the one at 115200 finds the
// terminal, code 4 sent there moves it, and code 4 at 9600 confirms the move.
TEST_F(SpeedDetection, ProbesAndMovesTheTerminal) {
    struct Case {
        uint32_t terminal;
        uint32_t wanted;
        std::vector<std::pair<uint32_t, uint8_t>> speedRequests;  // line speed, code
    };
    const Case cases[] = {
        {9600, 9600, {{9600, 4}}},
        {115200, 115200, {{9600, 4}, {115200, 9}}},
        {9600, 115200, {{9600, 4}, {9600, 9}, {115200, 9}}},
        {115200, 9600, {{9600, 4}, {115200, 9}, {115200, 4}, {9600, 4}}},
    };
    for (const Case& c : cases) {
        seen_.clear();
        terminalSpeed_ = c.terminal;
        EXPECT_EQ(pad_->AutoBaud(2, c.wanted, TFraming::Binary), c.wanted);
        std::vector<std::pair<uint32_t, uint8_t>> speedRequests;
        for (const auto& [speed, request] : seen_) {
            if (!request.empty() && request[0] == 0x15) {
                speedRequests.push_back({speed, request.back()});
            }
        }
        EXPECT_EQ(speedRequests, c.speedRequests) << c.terminal << " -> " << c.wanted;
        EXPECT_EQ(terminalSpeed_, c.wanted);
    }
}

// After both speeds fail, 9600 is tried once more and the status request also goes out at 9600.
// CurrentSpeed() 0 means that no speed is known.
TEST_F(SpeedDetection, DeadLineProbes9600Then115200Then9600) {
    silent_ = true;
    EXPECT_FALSE(pad_->Connect(2, 115200, TFraming::Binary));
    std::vector<uint32_t> speeds;
    for (const auto& [speed, request] : seen_) {
        speeds.push_back(speed);
    }
    EXPECT_EQ(speeds, (std::vector<uint32_t>{9600, 115200, 9600, 9600}));  // last: status
    EXPECT_EQ(pad_->CurrentSpeed(), 0u);
}

// With port, speed and mode unchanged, Connect just reopens the port and sends nothing, not even a
// status request. Its true therefore does not prove that the terminal is there; the separate
// GetStatus does.
TEST_F(SpeedDetection, ConnectShortcutReopensWithoutProbing) {
    terminalSpeed_ = 115200;
    EXPECT_TRUE(pad_->Connect(2, 115200, TFraming::Binary));
    EXPECT_EQ(pad_->CurrentSpeed(), 115200u);
    pad_->Connector->Close();
    seen_.clear();
    EXPECT_TRUE(pad_->Connect(2, 115200, TFraming::Binary));
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(pad_->Connector->GetState(), TComConnector::kStateOpen);
    EXPECT_TRUE(pad_->GetStatus());

    // A different mode at the same port and speed sets the link up anew.
    pad_->Connector->Close();
    const int configured = line_->configureCalls;
    // The result is left unchecked: the ASCII line runs at 9600 while the model still listens at
    // 115200, so nothing answers.
    pad_->Connect(2, 115200, TFraming::Ascii);
    EXPECT_GT(line_->configureCalls, configured + 1);
    EXPECT_EQ(pad_->Mode, TFraming::Ascii);
}

// The unanswered status request must clear the remembered speed. If it were kept, each later
// Connect would take the shortcut and reopen at 115200, where the terminal no longer listens.
TEST_F(SpeedDetection, FailedPresenceCheckAfterShortcutForgetsTheSpeed) {
    terminalSpeed_ = 115200;
    EXPECT_TRUE(pad_->Connect(2, 115200, TFraming::Binary));
    pad_->Connector->Close();
    terminalSpeed_ = 9600;                     // the terminal was reset to its default speed
    EXPECT_TRUE(pad_->Connect(2, 115200, TFraming::Binary));  // shortcut: only reopened
    EXPECT_FALSE(pad_->GetStatus());
    EXPECT_EQ(pad_->CurrentSpeed(), 0u);
    pad_->Connector->Close();
    EXPECT_TRUE(pad_->Connect(2, 115200, TFraming::Binary));  // detected again
    EXPECT_EQ(terminalSpeed_, 115200u);
    EXPECT_TRUE(pad_->GetStatus());
}

TEST_F(SpeedDetection, AsciiConnectNeverProbesAndSendsTheAsciiStatus) {
    // Replaces the model from SetUp, which understands binary frames only, with one that
    // acknowledges any write.
    line_->onWrite = [this](ScriptedLine& line, const WireBytes& written) {
        seen_.push_back({line.configurations.back().baudRate, written});
        line.Deliver({kWireAck}, 5);
    };
    EXPECT_TRUE(pad_->Connect(2, 115200, TFraming::Ascii));
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(HexOf(seen_[0].second), "0237320306");
    // The requested 115200 is not used: ASCII mode runs at 9600 with 7 data bits and even parity.
    // No speed is remembered, and SetSpeed is refused with 101.
    const SerialLineSettings& s = line_->configurations.back();
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.byteSize, 7);
    EXPECT_EQ(s.parity, kParityEven);
    EXPECT_EQ(pad_->CurrentSpeed(), 0u);
    EXPECT_FALSE(pad_->SetSpeed(9));
    EXPECT_EQ(pad_->ResultCode, 101);
}

// Calling Setup twice on one object shows that the second mode replaces the settings of the first.
// The terminator length 2 matches the two 03 bytes that close a binary frame; ASCII mode sets it
// to 0.
TEST_F(SmartPadFixture, SetupSetsTheFramingOfTheMode) {
    pad_->Setup(4, 9600, TFraming::Binary);
    EXPECT_EQ(pad_->Connector->TerminatorLength(), 2);
    EXPECT_EQ(pad_->Connector->InterByteTimeout, 4000u);
    EXPECT_EQ(pad_->Mode, TFraming::Binary);
    pad_->Setup(4, 9600, TFraming::Ascii);
    EXPECT_EQ(pad_->Mode, TFraming::Ascii);
    EXPECT_EQ(pad_->Connector->TerminatorLength(), 0);
    EXPECT_EQ(pad_->Connector->ByteSize(), 7);
}

// Neither Setup nor Connect has run. The failure surfaces as an exception, not as a false result
// with a code.
TEST_F(SmartPadFixture, CommandsWithoutALinkRaiseThePortError) {
    EXPECT_THROW(pad_->GetStatus(), std::exception);
}

}  // namespace
