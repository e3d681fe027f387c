/*
 * Checks the layer that makes the serial line reliable: queued bytes leave in numbered frames of
 * at most 255, with one frame in flight until its ACK, a repeat on NAK, and a link that goes down
 * when the other side stops answering properly. The fixture stacks the link on a SLIP reader and a
 * fake connection, whose line the test shares. Tests put peer-built frames on that line, let
 * PollLink or LinkReceive process them, and compare what the link wrote. Taking the output also
 * empties it, so each check sees just the bytes written since the one before. The ACK timer
 * follows the fake system's clock, which the tests move by hand.
 */
#include "agent/network/serial_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "agent/network/slip_reader.h"
#include "agent/tests/network/support/fake_connection.h"
#include "agent/tests/network/support/fake_system.h"
#include "agent/tests/network/support/terminal_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two length bytes counting the five that follow, then type 9 and a four-byte connection id of 0.
const Bytes kResetMessage = {0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00};
// Between the 0xC0 delimiters stand the kind 0x41, the number 1, the payload length 7, the seven
// payload bytes and two CRC bytes. No byte inside needs escaping, so the frame can be read as it
// stands.
const Bytes kResetFrame = {0xC0, 0x41, 0x01, 0x07, 0x00, 0x05, 0x09,
                           0x00, 0x00, 0x00, 0x00, 0x3B, 0x20, 0xC0};
// An answer has the same layout with its own kind, the number it answers and length 0, which
// leaves five bytes between the delimiters.
const Bytes kAckFrame = {0xC0, 0x06, 0x01, 0x00, 0x4D, 0x0D, 0xC0};
const Bytes kNakFrame = {0xC0, 0x15, 0x01, 0x00, 0x57, 0x3E, 0xC0};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes ToBytes(const TBuffer& b) {
    return Bytes(b.Data(), b.Data() + b.Length());
}
TBuffer ToBuffer(const Bytes& b) {
    return TBuffer(b.data(), static_cast<uint32_t>(b.size()));
}

class SerialLinkTest : public testing::Test {
  protected:
    SerialLinkTest()
        : line(std::make_shared<FakeLine>()),
          link(new TSlipReader(new FakeConnection(line)), &system) {}

    // The frames the agent wrote since the last call, decoded by the independent peer.
    std::vector<peer::Frame_> Written() {
        // The splitter is new on every call, so a frame must be complete in the output taken here;
        // no remainder carries over.
        peer::FrameSplitter splitter;
        splitter.Feed(line->TakeOutput());
        return {splitter.frames.begin(), splitter.frames.end()};
    }
    void Feed(const Bytes& bytes) { line->Feed(bytes); }

    // system and line must be declared before link: members are initialised in this order and
    // link's initialiser uses both. Destruction runs the other way, so link goes first.
    FakeSystem system;
    std::shared_ptr<FakeLine> line;
    TSerialLink link;
};

TEST_F(SerialLinkTest, GoldenBytesOfTheFirstDataFrameAndItsAnswers) {
    // Queueing on an idle link sends the frame at once, with no poll in between.
    link.QueueLinkData(ToBuffer(kResetMessage));
    EXPECT_EQ(line->TakeOutput(), kResetFrame);
    EXPECT_EQ(peer::Ack(1), kAckFrame);
    EXPECT_EQ(peer::Nak(1), kNakFrame);

    Feed(kNakFrame);
    link.PollLink();
    EXPECT_EQ(line->TakeOutput(), kResetFrame);  // the NAK brings the same frame again
    Feed(kAckFrame);
    link.PollLink();
    EXPECT_TRUE(line->TakeOutput().empty());
    EXPECT_FALSE(link.Down());
}

TEST_F(SerialLinkTest, GoodDataIsAcknowledgedBeforeItIsHandedOver) {
    Feed(peer::Data(7, {1, 2, 3}));
    // The ACK is already on the line after the poll, before anyone has fetched the payload. The
    // payload is then handed out once, and a second LinkReceive is empty.
    link.PollLink();
    EXPECT_EQ(line->TakeOutput(), peer::Ack(7));
    EXPECT_EQ(ToBytes(link.LinkReceive()), (Bytes{1, 2, 3}));
    EXPECT_EQ(link.LinkReceive().Length(), 0u);
}

// The link does not filter repeats: a frame sent again under the same number is acknowledged again
// and its payload is appended again, giving {9, 9}.
TEST_F(SerialLinkTest, RepeatedDataFrameIsAcknowledgedAndDeliveredAgain) {
    Feed(peer::Data(3, {9}));
    Feed(peer::Data(3, {9}));
    link.PollLink();
    link.PollLink();
    EXPECT_EQ(line->TakeOutput(), Cat(peer::Ack(3), peer::Ack(3)));
    EXPECT_EQ(ToBytes(link.LinkReceive()), (Bytes{9, 9}));
}

TEST_F(SerialLinkTest, BadCrcIsRefusedWithNak) {
    Bytes frame = peer::Data(4, {1, 2});
    // Flips one bit in the last CRC byte, which stands just before the closing 0xC0.
    frame[frame.size() - 2] ^= 0x01;
    Feed(frame);
    // LinkReceive processes the line itself, so the NAK goes out without a PollLink.
    EXPECT_EQ(link.LinkReceive().Length(), 0u);
    EXPECT_EQ(line->TakeOutput(), peer::Nak(4));
}

TEST_F(SerialLinkTest, ReceivedPayloadBringsTheLinkUp) {
    link.DropLink();
    ASSERT_TRUE(link.Down());
    Feed(peer::Data(1, {5}));
    EXPECT_EQ(link.LinkReceive().Length(), 1u);
    EXPECT_FALSE(link.Down());
}

TEST_F(SerialLinkTest, SixHundredBytesGoOutInThreeFramesEachAfterTheLastAck) {
    Bytes data(600);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    link.QueueLinkData(ToBuffer(data));
    Bytes carried;
    // The length field is a single byte, so 600 bytes go out as 255 + 255 + 90.
    const size_t sizes[] = {255, 255, 90};
    for (uint8_t seq = 1; seq <= 3; ++seq) {
        auto frames = Written();
        ASSERT_EQ(frames.size(), 1u) << "frame " << int{seq};
        EXPECT_EQ(frames[0].kind, 0x41);
        EXPECT_EQ(frames[0].seq, seq);
        EXPECT_TRUE(frames[0].crcGood);
        EXPECT_EQ(frames[0].payload.size(), sizes[seq - 1]);
        carried.insert(carried.end(), frames[0].payload.begin(), frames[0].payload.end());
        // A poll without an ACK must send nothing; only the matching ACK below releases the next
        // frame.
        link.PollLink();
        EXPECT_TRUE(Written().empty()) << "no next frame before the ACK";
        Feed(peer::Ack(seq));
        link.PollLink();
    }
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(carried, data);
    EXPECT_EQ(link.TransmitQueueLength(), 0u);
}

TEST_F(SerialLinkTest, QueuedPiecesKeepTheirOrderAcrossFrames) {
    Bytes all;
    for (int piece = 0; piece < 40; ++piece) {
        // Sizes jump about between 1 and 300, for example 297 for piece 8 and 34 for piece 9, so
        // pieces both straddle frames and share them. Each piece is filled with its own number,
        // which makes a swap visible.
        Bytes bytes(static_cast<size_t>(piece * 37 % 300 + 1), static_cast<uint8_t>(piece));
        all.insert(all.end(), bytes.begin(), bytes.end());
        link.QueueLinkData(ToBuffer(bytes));
    }
    Bytes carried;
    // The guard ends the loop if bytes go missing, so the test fails instead of hanging.
    for (int guard = 0; guard < 200 && carried.size() < all.size(); ++guard) {
        for (const auto& f : Written()) {
            carried.insert(carried.end(), f.payload.begin(), f.payload.end());
            Feed(peer::Ack(f.seq));
        }
        link.PollLink();
    }
    EXPECT_EQ(carried, all);
}

// Numbering starts at 1, so 0 first appears on the 256th frame, where the cast of 256 gives 0.
// SequenceNumber() still reports the number of the last frame sent.
TEST_F(SerialLinkTest, SequenceNumberWrapsFrom255ToZero) {
    for (int i = 1; i <= 256; ++i) {
        link.QueueLinkData(ToBuffer({static_cast<uint8_t>(i)}));
        auto frames = Written();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].seq, static_cast<uint8_t>(i));
        Feed(peer::Ack(frames[0].seq));
        link.PollLink();
    }
    EXPECT_EQ(link.SequenceNumber(), 0);
}

TEST_F(SerialLinkTest, ThreeNaksMeanTwoRetransmissionsThenTheLinkGoesDown) {
    // 255 bytes are in flight and 45 wait. A retransmission must repeat the same 255 under number
    // 1, and the third NAK discards the waiting 45 as well.
    link.QueueLinkData(ToBuffer(Bytes(300, 0x11)));
    ASSERT_EQ(Written().size(), 1u);
    for (int nak = 1; nak <= 2; ++nak) {
        Feed(peer::Nak(1));
        link.PollLink();
        auto frames = Written();
        ASSERT_EQ(frames.size(), 1u) << "retransmission " << nak;
        EXPECT_EQ(frames[0].seq, 1);
        EXPECT_EQ(frames[0].payload.size(), 255u);
        EXPECT_FALSE(link.Down());
    }
    Feed(peer::Nak(1));
    link.PollLink();
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(link.Down());
    EXPECT_EQ(link.TransmitQueueLength(), 0u);
}

TEST_F(SerialLinkTest, ExpiredAckTimerMattersOnlyWhenDataWaits) {
    link.QueueLinkData(ToBuffer({1}));
    Written();
    // The timer has run out, but with an empty queue the poll ignores it. Queueing polls first and
    // so still finds the queue empty; the two new bytes are then noticed by the next poll, which
    // drops the link and them.
    system.Advance(TSerialLink::kAckTimeoutMs + 1);
    link.PollLink();
    EXPECT_FALSE(link.Down()) << "nothing queued behind the frame";
    link.QueueLinkData(ToBuffer({2, 3}));
    EXPECT_FALSE(link.Down()) << "the queueing polled before it appended";
    EXPECT_EQ(link.TransmitQueueLength(), 2u);
    link.PollLink();
    EXPECT_TRUE(link.Down());
    EXPECT_EQ(link.TransmitQueueLength(), 0u);
    EXPECT_TRUE(Written().empty());
}

TEST_F(SerialLinkTest, AckTimerNotYetExpiredKeepsTheLinkUp) {
    link.QueueLinkData(ToBuffer({1}));
    link.QueueLinkData(ToBuffer({2}));
    system.Advance(TSerialLink::kAckTimeoutMs - 1);
    link.PollLink();
    EXPECT_FALSE(link.Down());
    // The count covers waiting bytes only: the first byte is in flight and the second waits behind
    // it.
    EXPECT_EQ(link.TransmitQueueLength(), 1u);
}

// The ACK has already released the payload, so there is nothing left to repeat. The NAK is still
// answered under its own number, with an empty frame.
TEST_F(SerialLinkTest, LateNakAfterTheAckSendsAnEmptyFrameWithThatNumber) {
    link.QueueLinkData(ToBuffer({1, 2}));
    Written();
    Feed(peer::Ack(1));
    link.PollLink();
    Feed(peer::Nak(1));
    link.PollLink();
    auto frames = Written();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 0x41);
    EXPECT_EQ(frames[0].seq, 1);
    EXPECT_TRUE(frames[0].payload.empty());
}

TEST_F(SerialLinkTest, AckAndNakWithCorruptCrcAreStillActedUpon) {
    link.QueueLinkData(ToBuffer(Bytes(300, 0x22)));
    Written();
    Bytes nak = peer::Nak(1);
    // Index 4 is the first CRC byte. 0x57 becomes 0xA8, and 0x4D below becomes 0xB2; neither is a
    // SLIP special byte, so the frames still split correctly and only the CRC is wrong.
    nak[4] ^= 0xFF;
    Feed(nak);
    link.PollLink();
    EXPECT_EQ(Written().size(), 1u) << "retransmitted";
    Bytes ack = peer::Ack(1);
    ack[4] ^= 0xFF;
    Feed(ack);
    link.PollLink();
    auto frames = Written();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].seq, 2);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct IgnoredRow {
    const char* name;
    Bytes frame;
};

class SerialLinkIgnores : public SerialLinkTest, public testing::WithParamInterface<IgnoredRow> {};

// Frame 1 with 255 bytes is in flight and 45 bytes wait. An ignored frame must leave exactly that:
// no answer, no retransmission, no next frame and no payload.
TEST_P(SerialLinkIgnores, FrameWithoutAnswer) {
    link.QueueLinkData(ToBuffer(Bytes(300, 0x33)));
    Written();
    Feed(GetParam().frame);
    link.PollLink();
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(link.TransmitQueueLength(), 45u);
    EXPECT_FALSE(link.Down());
    EXPECT_EQ(link.LinkReceive().Length(), 0u);
}

// Frame 1 is in flight, so numbers 2 and 0 match nothing. The short row has four bytes between its
// delimiters, where kind, number, length and CRC need five; the last row announces nine payload
// bytes but carries three bytes after its length.
INSTANTIATE_TEST_SUITE_P(
    Link, SerialLinkIgnores,
    testing::Values(IgnoredRow{"ack_for_other_sequence", peer::Ack(2)},
                    IgnoredRow{"nak_for_other_sequence", peer::Nak(0)},
                    IgnoredRow{"unknown_kind", peer::Frame(0x42, 1, {1})},
                    IgnoredRow{"shorter_than_five", {0xC0, 0x06, 0x01, 0x00, 0x4D, 0xC0}},
                    IgnoredRow{"shorter_than_length_says",
                               {0xC0, 0x41, 0x01, 0x09, 0x01, 0x02, 0x03, 0xC0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, IncompleteDataFrameWriteDropsTheLink) {
    // The frame for three bytes is at least ten bytes long, so the line takes only part of it.
    // That counts as a broken link, not as something to finish later.
    line->sendLimit = 5;
    link.QueueLinkData(ToBuffer({1, 2, 3}));
    EXPECT_TRUE(link.Down());
    EXPECT_EQ(link.TransmitQueueLength(), 0u);
}

TEST_F(SerialLinkTest, IncompleteAckWriteChangesNothing) {
    // Only three of the seven ACK bytes get out. Unlike a cut data frame, this leaves the link up
    // and the received payload is still delivered.
    line->sendLimit = 3;
    Feed(peer::Data(1, {4}));
    EXPECT_EQ(ToBytes(link.LinkReceive()), (Bytes{4}));
    EXPECT_FALSE(link.Down());
}

TEST_F(SerialLinkTest, FailingPortIsReported) {
    EXPECT_FALSE(link.PortFailed());
    line->failReceive = true;
    link.PollLink();
    EXPECT_TRUE(link.PortFailed());
}

TEST_F(SerialLinkTest, DropLinkDiscardsTheQueueAndTheFrameInFlight) {
    link.QueueLinkData(ToBuffer(Bytes(600, 1)));
    Written();
    link.DropLink();
    EXPECT_TRUE(link.Down());
    EXPECT_EQ(link.TransmitQueueLength(), 0u);
    // The number is still 1 after the drop, so this ACK matches. It raises the link but finds no
    // queued bytes to send.
    Feed(peer::Ack(1));
    link.PollLink();
    EXPECT_TRUE(Written().empty());
    EXPECT_FALSE(link.Down()) << "an ACK for the current number brings it up";
}

TEST_F(SerialLinkTest, FullFrameOfEscapedBytesPassesTheReadersBound) {
    // 0xC0 is escaped to two bytes in SLIP, so this payload takes 510 bytes on the line, the
    // longest a payload can get.
    const Bytes payload(255, 0xC0);
    Feed(peer::Data(9, payload));
    EXPECT_EQ(ToBytes(link.LinkReceive()), payload);
    EXPECT_EQ(line->TakeOutput(), peer::Ack(9));
}

TEST_F(SerialLinkTest, LineNoiseNeitherCrashesNorKeepsValidFramesOut) {
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(20261221);
    Bytes noise(200000);
    for (auto& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    Feed(noise);
    Feed({0xC0});  // closes whatever the noise left open
    const Bytes first(100, 0x11), second(255, 0xDB);
    Feed(peer::Data(1, first));
    Feed(peer::Data(2, second));
    Bytes delivered;
    for (int i = 0; i < 5000 && !line->input.empty(); ++i) {
        const TBuffer got = link.LinkReceive();
        delivered.insert(delivered.end(), got.Data(), got.Data() + got.Length());
    }
    ASSERT_TRUE(line->input.empty());
    // The line is empty now, but the reader may still hold bytes it took earlier, so one more read
    // collects them.
    const TBuffer rest = link.LinkReceive();
    delivered.insert(delivered.end(), rest.Data(), rest.Data() + rest.Length());
    ASSERT_GE(delivered.size(), first.size() + second.size());
    // Only the last 355 bytes, 100 + 255, are compared, because the noise may by chance contain a
    // frame that passes the CRC and adds bytes in front.
    EXPECT_EQ(Bytes(delivered.end() - 355, delivered.end()), Cat(first, second));
}

TEST(SerialLinkLifetime, DestroyingTheLinkDeletesTheConnection) {
    FakeSystem system;
    auto line = std::make_shared<FakeLine>();
    {
        // The inner scope destroys the link while a frame is still unacknowledged. The shared line
        // outlives it and records that the connection was deleted.
        TSerialLink link(new TSlipReader(new FakeConnection(line)), &system);
        link.QueueLinkData(TBuffer("x", 1));
    }
    EXPECT_TRUE(line->deleted);
}

}  // namespace
