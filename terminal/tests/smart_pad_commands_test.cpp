/*
 * Drives a TSmartPad over a scripted line, in binary mode and then in ASCII mode, and checks the
 * bytes sent, the results, the length of the waits and what stays in the buffers. Binary tests
 * queue replies with Answer; ASCII tests let the line's onWrite hook play the PIN pad and record
 * the text of each request. Waits are read from the fixture's clock_ before and after a call.
 * Writes pile up on the line from one command to the next, so a test that counts or indexes them
 * clears them first or allows for the earlier ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "terminal/key_block.h"
#include "terminal/smart_pad.h"
#include "terminal/tests/support/openssl_tool.h"
#include "terminal/tests/support/smart_pad_fixture.h"

namespace {

std::string AsText(const WireBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The default size is that of a whole request or reply buffer, so leftovers past the last message
// count too.
bool Wiped(const uint8_t* buffer, size_t size = TSmartPad::kBufferSize) {
    return std::all_of(buffer, buffer + size, [](uint8_t b) { return b == 0; });
}

// The raw text of the reply frames received, kept apart from the reply.
bool FrameWiped(const TSmartPad& pad) {
    // The byte just past the longest frame is checked as well.
    return Wiped(pad.ReceivedFrame(), TSmartPad::kMaxReplyFrame + 1);
}

// ---- binary-mode commands

class BinaryCommands : public SmartPadFixture {
  protected:
    void SetUp() override { OpenBinary(); }

    // The timeout of the next exchange shows as the length of a silent wait.
    uint32_t SilentWait(const std::function<void()>& command) {
        // No answer is queued, so the command comes back when its timeout has run out.
        const uint32_t start = clock_.Now();
        command();
        return clock_.Now() - start;
    }
};

TEST_F(BinaryCommands, RequestsAndTimeoutsOnTheWire) {
    struct Case {
        const char* name;
        std::function<void(TSmartPad&)> command;
        const char* request;
        uint32_t timeout;
    };
    // The lambdas below capture these by reference, so they have to outlive the table.
    uint8_t buffer[64];
    int32_t length = 0;
    const uint8_t* data = nullptr;
    char serial[13];
    // Timeouts are in milliseconds. The byte after the command code is the payload's length: 01
    // for a parameter read, 21 (33) for a log read's one byte and 32 mask bytes. A null mask goes
    // out as 32 bytes of FF, and an empty parameter packet is a valid request.
    const Case cases[] = {
        {"StartPacket", [](TSmartPad& p) { p.SendParameters(nullptr, 0); }, "EA0000", 45000},
        {"ReadFirst", [&](TSmartPad& p) { p.ReadParameters(&data, &length, true); }, "A5010000",
         2500},
        {"ReadNext", [&](TSmartPad& p) { p.ReadParameters(&data, &length, false); }, "A5010001",
         2500},
        {"Serial", [&](TSmartPad& p) { p.ReadSerialNumber(serial); }, "A20000", 4000},
        {"NextLog", [&](TSmartPad& p) { p.NextLogRead(nullptr, buffer, 64, &length); },
         "A7210001"
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         3000},
    };
    for (const Case& c : cases) {
        line_->writes.clear();
        const uint32_t waited = SilentWait([&] { c.command(*pad_); });
        // Exactly one request means that silence does not make the command send again.
        ASSERT_EQ(DecodedRequests().size(), 1u) << c.name;
        EXPECT_EQ(HexOf(DecodedRequests()[0]), c.request) << c.name;
        EXPECT_GE(waited, c.timeout) << c.name;
        // The wait may run past the timeout, but by less than 100 ms.
        EXPECT_LT(waited, c.timeout + 100) << c.name;
        EXPECT_EQ(pad_->ResultCode, 233) << c.name;
    }
}

// The limit comes from the three bytes in front of the payload: 2045 + 3 = 2048 still goes out,
// 2046 does not.
TEST_F(BinaryCommands, ParameterPacketLimit) {
    std::vector<uint8_t> packet(2046, 0x5A);
    EXPECT_FALSE(pad_->SendParameters(packet.data(), 2046));
    EXPECT_EQ(pad_->ResultCode, 101);
    EXPECT_TRUE(line_->writes.empty());  // refused before anything was copied or sent

    // The request leaves in 17 slices, 16 of 124 bytes (1984) and one of 64, and each needs an
    // answer before the next.
    std::vector<WireBytes> answers(16, BinaryAnswer(0, 0, {}));
    answers.push_back(BinaryAnswer(0, 0, {}));
    Answer(answers);
    EXPECT_TRUE(pad_->SendParameters(packet.data(), 2045));
    EXPECT_EQ(Requests().size(), 17u);  // 2048 bytes in slices of 124
}

// Data decides first: status 3 with four bytes succeeds and gives result 0. Without data the
// status counts, so 0 is a success of length 0, and 3 is a failure with 3 as the result.
TEST_F(BinaryCommands, ReadParametersSucceedsOnDataWhateverTheStatus) {
    Answer({BinaryAnswer(3, 4, {1, 2, 3, 4})});
    const uint8_t* data = nullptr;
    int32_t length = 0;
    EXPECT_TRUE(pad_->ReadParameters(&data, &length, true));
    EXPECT_EQ(pad_->ResultCode, 0);
    // The caller gets a pointer into the pad's own reply buffer, not a copy, so the data has to be
    // used before the next command.
    EXPECT_EQ(data, pad_->Reply());
    EXPECT_EQ(HexOf(data, length), "01020304");

    Answer({BinaryAnswer(0, 0, {})});
    EXPECT_TRUE(pad_->ReadParameters(&data, &length, false));
    EXPECT_EQ(length, 0);

    Answer({BinaryAnswer(3, 0, {})});
    EXPECT_FALSE(pad_->ReadParameters(&data, &length, false));
    EXPECT_EQ(pad_->ResultCode, 3);
    EXPECT_FALSE(pad_->ReadParameters(nullptr, &length, false));
}

TEST_F(BinaryCommands, StartLogReadPayloadAndCallerCapacity) {
    uint8_t mask[32];
    for (int i = 0; i < 32; ++i) {
        mask[i] = static_cast<uint8_t>(i);
    }
    WireBytes log(1500);
    for (size_t i = 0; i < log.size(); ++i) {
        // The pattern repeats after 256 bytes and the slices are 100 long, so a slice lost or out
        // of order shows in the comparison.
        log[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    // The first answer announces 1500 bytes and carries 100; the other 1400 follow in 14 frames
    // without a header of their own.
    std::vector<WireBytes> answers = {
        BinaryAnswer(0, 1500, WireBytes(log.begin(), log.begin() + 100))};
    for (size_t at = 100; at < log.size(); at += 100) {
        answers.push_back(HexFrame(WireBytes(log.begin() + at, log.begin() + at + 100)));
    }
    Answer(answers);
    // Sixteen bytes of 0xEE behind the capacity would show a write past its end.
    std::vector<uint8_t> buffer(1024 + 16, 0xEE);
    int32_t length = -1;
    EXPECT_TRUE(pad_->StartLogRead(0x11223344, 0xAABBCCDD, mask, buffer.data(), 1024, &length));
    const WireBytes request = DecodedRequests().at(0);
    // Four header bytes and command fields, 32 of mask, twice four of time and a closing 01 make
    // 45. The times go low byte first: 0x11223344 is sent as 44 33 22 11.
    ASSERT_EQ(request.size(), 45u);
    EXPECT_EQ(HexOf(request.data(), 4), "A72A0000");
    EXPECT_EQ(HexOf(request.data() + 4, 32), HexOf(mask, 32));
    EXPECT_EQ(HexOf(request.data() + 36, 9), "44332211DDCCBBAA01");
    // The length is what was copied, not the 1500 that were announced.
    EXPECT_EQ(length, 1024);
    EXPECT_EQ(WireBytes(buffer.begin(), buffer.begin() + 1024),
              WireBytes(log.begin(), log.begin() + 1024));
    EXPECT_EQ(buffer[1024], 0xEE);  // nothing beyond the caller's capacity

    Answer({BinaryAnswer(0, 3, {7, 8, 9})});
    EXPECT_TRUE(pad_->NextLogRead(mask, buffer.data(), 1024, &length));
    EXPECT_EQ(length, 3);
    // back() is needed because the start request is still among the writes. The mask sits at
    // offset 4 in both kinds of request.
    EXPECT_EQ(HexOf(DecodedRequests().back().data() + 4, 32), HexOf(mask, 32));
}

// A good reply has exactly 16 bytes: an asterisk, the 12 characters of the number and three more
// that are ignored. Another first character or a length of 15 makes the read fail.
TEST_F(BinaryCommands, SerialNumberReplies) {
    char serial[13];
    Answer({BinaryAnswer(0, 16, Text("*ABC012345678") + WireBytes{0, 0, 0})});
    EXPECT_TRUE(pad_->ReadSerialNumber(serial));
    EXPECT_STREQ(serial, "ABC012345678");

    Answer({BinaryAnswer(0, 16, Text("#ABC012345678") + WireBytes{0, 0, 0})});
    EXPECT_FALSE(pad_->ReadSerialNumber(serial));
    // A failed read overwrites the number from the read before with twelve zeros, so no old one
    // can be taken for the answer.
    EXPECT_STREQ(serial, "000000000000");

    Answer({BinaryAnswer(0, 15, Text("*ABC012345678") + WireBytes{0, 0})});
    EXPECT_FALSE(pad_->ReadSerialNumber(serial));
}

TEST_F(BinaryCommands, SerialNumberRightAfterStatus) {
    // Both answers are queued at once, so the status command must take just its own and leave the
    // second for the serial number.
    Answer({BinaryAnswer(0, 0, {}), BinaryAnswer(0, 16, Text("*000000000042..."))});
    EXPECT_TRUE(pad_->GetStatus());
    char serial[13];
    EXPECT_TRUE(pad_->ReadSerialNumber(serial));
    EXPECT_EQ(HexOf(DecodedRequests().at(1)), "A20000");
    EXPECT_STREQ(serial, "000000000042");
}

// Both ASCII-mode commands end with 101, and the line shows that nothing was written for them.
TEST_F(BinaryCommands, CommandsOfTheOtherModeAreRefusedWithoutSending) {
    EXPECT_FALSE(pad_->WriteSerialNumber("123-456-789"));
    EXPECT_EQ(pad_->ResultCode, 101);
    char setting[4];
    EXPECT_FALSE(pad_->ReadSetting(setting));
    EXPECT_EQ(pad_->ResultCode, 101);
    EXPECT_TRUE(line_->writes.empty());
}

TEST_F(BinaryCommands, LoadKeySendsSlotKeyAndVersion) {
    const auto key8 = BytesOfHex("0123456789ABCDEF");
    const auto key16 = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    struct Case {
        // The table refers to the keys instead of copying them, so both vectors must outlive it.
        const std::vector<uint8_t>& key;
        int type;
        const char* payload;
    };
    // The payload is a slot, 16 key bytes and the version, 18 in all, hence the 12 in E91200. An
    // 8-byte key is sent twice over to fill the 16. Types 0 and 1 give slots 00 and 01, but type 2
    // gives 08.
    const Case cases[] = {
        {key8, 0,
         "00"
         "0123456789ABCDEF"
         "0123456789ABCDEF"
         "07"},
        {key8, 1,
         "01"
         "0123456789ABCDEF"
         "0123456789ABCDEF"
         "07"},
        {key16, 2,
         "08"
         "00112233445566778899AABBCCDDEEFF"
         "07"},
    };
    for (const Case& c : cases) {
        // Without this, the first decoded request would still be the one of the case before.
        line_->writes.clear();
        Answer({BinaryAnswer(0, 0, {})});
        EXPECT_TRUE(
            pad_->LoadKey(c.key.data(), static_cast<int>(c.key.size()), c.type, 7, nullptr));
        EXPECT_EQ(HexOf(DecodedRequests().at(0)), std::string("E91200") + c.payload);
    }
    // A key length other than 8 or 16 is refused.
    EXPECT_FALSE(pad_->LoadKey(key16.data(), 12, 0, 1, nullptr));
    EXPECT_EQ(pad_->ResultCode, 101);
}

TEST_F(BinaryCommands, LoadKeyWaitsLongOnlyForItsFirstExchangeAndWipesTheBuffers) {
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    // A key load waits 12 s for an answer, three times the 4 s of a serial number read.
    const uint32_t waited = SilentWait([&] { pad_->LoadKey(key.data(), 16, 2, 1, nullptr); });
    EXPECT_GE(waited, 12000u);
    EXPECT_LT(waited, 12100u);

    // The answer carries data, so the reply buffer has held something by the time it is compared
    // with zeros.
    Answer({BinaryAnswer(0, 4, {0xDE, 0xAD, 0xBE, 0xEF})});
    EXPECT_TRUE(pad_->LoadKey(key.data(), 16, 2, 1, nullptr));
    const std::vector<uint8_t> zeros(TSmartPad::kBufferSize, 0);
    EXPECT_EQ(std::memcmp(pad_->Reply(), zeros.data(), zeros.size()), 0);
    EXPECT_EQ(std::memcmp(pad_->Request(), zeros.data(), zeros.size()), 0);
    EXPECT_TRUE(FrameWiped(*pad_));
}

// ---- ASCII mode against a scripted PIN pad

class AsciiCommands : public SmartPadFixture {
  protected:
    void SetUp() override {
        OpenAscii();
        line_->onWrite = [this](ScriptedLine& line, const WireBytes& written) {
            // Short writes such as single control bytes get no answer and are not recorded.
            if (written.size() < 4 || written[0] != kWireSi) {
                return;
            }
            // The text lies between the opening byte and the last two, which are the closing byte
            // and the check byte.
            const std::string text = AsText(WireBytes(written.begin() + 1, written.end() - 2));
            // The text is recorded before failCommand_ is looked at, so a request left unanswered
            // still shows up in texts_.
            texts_.push_back(text);
            std::string reply;
            const std::string command = text.substr(0, 2);
            if (command == "18") {
                reply = "18" + setting_;
            } else if (command == "17") {
                // The new setting is kept, and a later "18" reads it back.
                setting_ = text.substr(2, 3);
                reply = "170";
            } else if (command == "02") {
                slots_[text[2]] = text.substr(3);
                // A single-length key is "02", the slot and 16 hex digits, 19 characters, and
                // comes back whole as its echo. The longer key blocks get "02" and a status
                // character.
                reply = text.size() == 19 ? text : std::string("02") + keyStatus_;
            } else if (command == "06") {
                reply = serialReply_;
            } else if (command == "05") {
                reply = text;
            }
            // Silence replaces only the reply: a setting or key that came with the command has
            // already been stored.
            if (failCommand_ == command) {
                return;
            }
            line.Deliver(
                WireBytes{kWireAck} + AsciiFrame(kWireSi, reply, kWireSo) + WireBytes{kWireEot}, 5);
        };
    }

    // The texts of the requests in the order they were sent, without their framing.
    std::vector<std::string> texts_;
    std::map<char, std::string> slots_;
    std::string setting_ = "010";
    // "0" confirms a key block; the tests use "1" for a pad that does not.
    std::string keyStatus_ = "0";
    std::string serialReply_ =
        "06"
        "12345678"
        "      ";
    // Empty matches no command, so all are answered unless a test names one.
    std::string failCommand_;
    const std::vector<uint8_t> slot9Key_ = BytesOfHex("89ABCDEF0123456789ABCDEF01234567");
};

TEST_F(AsciiCommands, SerialNumberRequestAndDigits) {
    struct Case {
        std::string reply;
        bool ok;
        const char* serial;
    };
    // The digits after "06" are gathered, cut to the last eleven, filled up with zeros on the left
    // and put behind a C. From 123456789012345 that leaves 56789012345; the seven digits between
    // letters become 00001234567.
    const Case cases[] = {
        {"0612345678      ", true, "C00012345678"},
        {"06123456789012345", true, "C56789012345"},  // only the last eleven fit
        {"06A1B2C3D4E5F6G7", true, "C00001234567"},   // letters are skipped
        {"0612345678901234", true, "C45678901234"},
        {"0612345", false, "000000000000"},  // too short
    };
    char serial[13];
    for (const Case& c : cases) {
        serialReply_ = c.reply;
        EXPECT_EQ(pad_->ReadSerialNumber(serial), c.ok) << c.reply;
        EXPECT_STREQ(serial, c.serial) << c.reply;
    }
    // The check byte is the XOR of the text and the closing byte, without the opening one: 30 ^ 36
    // ^ 0E = 08.
    EXPECT_EQ(HexOf(Requests().at(0)), "0F30360E08");
}

// The text holds a single digit, 0. If the check byte were read as part of it, the number would
// end in 08 instead of 00.
TEST_F(AsciiCommands, SerialNumberNeverTakesADigitCheckByte) {
    // Text "06", 13 spaces, "0", a space: the frame's check byte is the digit 8.
    serialReply_ = std::string("06") + std::string(13, ' ') + "0 ";
    const WireBytes frame = AsciiFrame(kWireSi, serialReply_, kWireSo);
    // This keeps the test to its point: with another text the check byte might not be a digit, and
    // reading too far would go unnoticed.
    ASSERT_TRUE(frame.back() >= '0' && frame.back() <= '9');
    char serial[13];
    EXPECT_TRUE(pad_->ReadSerialNumber(serial));
    EXPECT_STREQ(serial, "C00000000000");
}

TEST_F(AsciiCommands, WriteSerialNumberRequest) {
    EXPECT_TRUE(pad_->WriteSerialNumber("123-456-789"));
    EXPECT_EQ(HexOf(Requests().at(0)),
              "0F"
              "3035"
              "3030303030" +
                  HexOf(Text("123-456-789")) + "0E" +
                  HexOf(WireBytes{Lrc(Requests().at(0), 1, Requests().at(0).size() - 1)}));
    // The number goes out with its dashes, behind the command and five zeros.
    EXPECT_EQ(texts_.at(0), "0500000123-456-789");
}

// The pad's reply is then a bare "18". The read fails and leaves an empty string in the caller's
// array.
TEST_F(AsciiCommands, SettingReplyTooShortIs101) {
    setting_ = "";
    char setting[4];
    EXPECT_FALSE(pad_->ReadSetting(setting));
    EXPECT_EQ(pad_->ResultCode, 101);
    EXPECT_STREQ(setting, "");
}

// The key type picks the slots. A MAC key goes to 0, 3 and 4, a PIN key to 1 and 2, and slot 9
// then gets eight bytes of the separate slot 9 key. A KLK of single length is refused with nothing
// sent.
TEST_F(AsciiCommands, EightByteKeySequences) {
    const auto key = BytesOfHex("0123456789ABCDEF");
    EXPECT_TRUE(pad_->LoadKey(key.data(), 8, kKeyTypeMac, 3, slot9Key_.data()));
    EXPECT_EQ(texts_, (std::vector<std::string>{"0200123456789ABCDEF", "0230123456789ABCDEF",
                                                "0240123456789ABCDEF"}));
    texts_.clear();
    EXPECT_TRUE(pad_->LoadKey(key.data(), 8, kKeyTypePin, 3, slot9Key_.data()));
    EXPECT_EQ(texts_, (std::vector<std::string>{"0210123456789ABCDEF", "0220123456789ABCDEF",
                                                "02989ABCDEF01234567"}));
    texts_.clear();
    EXPECT_FALSE(pad_->LoadKey(key.data(), 8, kKeyTypeKlk, 3, slot9Key_.data()));
    EXPECT_EQ(pad_->ResultCode, 101);
    EXPECT_TRUE(texts_.empty());
}

TEST_F(AsciiCommands, EightByteKeyNeedsItsEcho) {
    const auto key = BytesOfHex("0123456789ABCDEF");
    line_->onWrite = [](ScriptedLine& line, const WireBytes& written) {
        if (written.size() > 1) {
            // The frame itself is well formed, but the last digit of the echo is 0 where F was
            // sent.
            line.Deliver(WireBytes{kWireAck} + AsciiFrame(kWireSi, "0210123456789ABCDE0", kWireSo),
                         5);
        }
    };
    EXPECT_FALSE(pad_->LoadKey(key.data(), 8, kKeyTypePin, 3, slot9Key_.data()));
    EXPECT_EQ(pad_->ResultCode, 104);
    EXPECT_EQ(Requests().size(), 1u);  // the first failure ends the load
}

// The setting is already 010, so the load reads it and goes straight to the keys: the PIN key to
// slot 6, the slot 9 key after it. Both travel as plain key blocks of the same type and version.
TEST_F(AsciiCommands, DoubleLengthPinKeyWithSettingInPlace) {
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_TRUE(pad_->LoadKey(key.data(), 16, kKeyTypePin, 5, slot9Key_.data()));
    ASSERT_EQ(texts_.size(), 3u);
    EXPECT_EQ(texts_[0], "18");
    char block[kKeyBlockTextLength];
    ASSERT_TRUE(BuildPlainKeyBlock(key.data(), kKeyTypePin, 5, block));
    // The length is given because the array has room for just the block's characters and no
    // closing NUL.
    EXPECT_EQ(texts_[1], "026" + std::string(block, kKeyBlockTextLength));
    ASSERT_TRUE(BuildPlainKeyBlock(slot9Key_.data(), kKeyTypePin, 5, block));
    EXPECT_EQ(texts_[2], "029" + std::string(block, kKeyBlockTextLength));
}

TEST_F(AsciiCommands, DoubleLengthMacKeyRewritesAnotherSetting) {
    // Any other setting is changed to 010 before the key is sent. The MAC key then takes slot 0
    // and, unlike a PIN key, nothing goes to slot 9.
    setting_ = "000";
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_TRUE(pad_->LoadKey(key.data(), 16, kKeyTypeMac, 1, slot9Key_.data()));
    ASSERT_EQ(texts_.size(), 3u);
    EXPECT_EQ(texts_[1], "17010");
    EXPECT_EQ(texts_[2].substr(0, 11), "020A012030T");
}

// A KLK load writes 010 even though the pad has just reported it. The KLK goes to slot F and the
// slot 9 key follows, here compared with a fixed text and not, as for a PIN key, with what
// BuildPlainKeyBlock gives.
TEST_F(AsciiCommands, KlkWritesTheSettingAlwaysAndWrapsSlot9) {
    const auto klk = BytesOfHex("0123456789ABCDEFFEDCBA9876543210");
    EXPECT_TRUE(pad_->LoadKey(klk.data(), 16, kKeyTypeKlk, 2, slot9Key_.data()));
    ASSERT_EQ(texts_.size(), 4u);
    EXPECT_EQ(texts_[0], "18");
    EXPECT_EQ(texts_[1], "17010");
    EXPECT_EQ(texts_[2].substr(0, 3), "02F");
    EXPECT_EQ(texts_[2].substr(3, 8), "A0120K0T");
    EXPECT_EQ(texts_[3],
              "029"
              "A0120K0T"
              "EC3339CE4B593D776145E28DC95977C0472EAFCC817A07F22D714B9DB3AA870C"
              "92129679DF19108AAAAD52EF555C69BA"
              "72C1E2DFD07C53A8");
    EXPECT_TRUE(Wiped(pad_->Request()));
    EXPECT_TRUE(Wiped(pad_->Reply()));
    EXPECT_TRUE(FrameWiped(*pad_));
}

// The one recorded text shows that neither the setting nor a key is written once the read of the
// setting has failed.
TEST_F(AsciiCommands, FailingSettingReadEndsBeforeAnyKey) {
    failCommand_ = "18";
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_FALSE(pad_->LoadKey(key.data(), 16, kKeyTypePin, 1, slot9Key_.data()));
    EXPECT_EQ(texts_, std::vector<std::string>{"18"});
}

// A refusing status ends in 104, the same result as a wrong echo of a single-length key.
TEST_F(AsciiCommands, UnconfirmedKeyBlockIs104) {
    keyStatus_ = "1";
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_FALSE(pad_->LoadKey(key.data(), 16, kKeyTypeMac, 1, slot9Key_.data()));
    EXPECT_EQ(pad_->ResultCode, 104);
}

// The slot 9 key is checked before the setting is even read. A MAC key does not use slot 9, so
// null is accepted there.
TEST_F(AsciiCommands, MissingSlot9KeyIsRefusedBeforeSending) {
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    EXPECT_FALSE(pad_->LoadKey(key.data(), 16, kKeyTypePin, 1, nullptr));
    EXPECT_EQ(pad_->ResultCode, 101);
    EXPECT_TRUE(texts_.empty());
    EXPECT_TRUE(pad_->LoadKey(key.data(), 16, kKeyTypeMac, 1, nullptr));  // needs none
}

TEST_F(AsciiCommands, FirstKeyExchangeRunsWith12Seconds) {
    // A single-length load does not read the setting, so the key itself is the first exchange and
    // gets the 12 s.
    failCommand_ = "02";
    const auto key = BytesOfHex("0123456789ABCDEF");
    const uint32_t start = clock_.Now();
    EXPECT_FALSE(pad_->LoadKey(key.data(), 8, kKeyTypeMac, 1, nullptr));
    EXPECT_GE(clock_.Now() - start, 12000u);
    EXPECT_LT(clock_.Now() - start, 12100u);
    // The key must be gone from the buffers after a failed load as well.
    const std::vector<uint8_t> zeros(TSmartPad::kBufferSize, 0);
    EXPECT_EQ(std::memcmp(pad_->Request(), zeros.data(), zeros.size()), 0);
    EXPECT_TRUE(FrameWiped(*pad_));
}

TEST_F(AsciiCommands, SettingReadInsideALoadWaitsTheLoadsTimeout) {
    // A slow PIN pad answers the setting read after 6.5 s: long enough for the load's first
    // exchange, too long for a setting read of its own.
    const auto pinPad = line_->onWrite;
    line_->onWrite = [this, pinPad](ScriptedLine& line, const WireBytes& written) {
        // Byte 0 opens the frame, so the command's two characters are bytes 1 and 2.
        if (written.size() > 4 && written[1] == '1' && written[2] == '8') {
            line.Deliver(WireBytes{kWireAck} + AsciiFrame(kWireSi, "18" + setting_, kWireSo) +
                             WireBytes{kWireEot},
                         6500);
            return;
        }
        pinPad(line, written);
    };
    char setting[4];
    // On its own the read gives up before the 6.5 s are over and reports 101.
    EXPECT_FALSE(pad_->ReadSetting(setting));
    EXPECT_EQ(pad_->ResultCode, 101);
    line_->incoming.clear();  // the late answer of the refused read never comes

    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    texts_.clear();
    EXPECT_TRUE(pad_->LoadKey(key.data(), 16, kKeyTypeMac, 1, slot9Key_.data()));
    ASSERT_EQ(texts_.size(), 1u);  // the setting exchange goes to the fake line, not texts_
    // The key block reached slot 0, so the late answer was accepted as the setting and the load
    // went on.
    EXPECT_EQ(slots_.count('0'), 1u);
}

TEST_F(AsciiCommands, LaterKeyExchangesRunWithTheDefaultTimeout) {
    const auto pinPad = line_->onWrite;
    int requests = 0;
    line_->onWrite = [&requests, pinPad](ScriptedLine& line, const WireBytes& written) {
        // Single control bytes are left out of the count, so it stands at 1 for the first key
        // request and 2 for the second.
        if (written.size() > 1 && ++requests == 1) {
            pinPad(line, written);  // the first block is confirmed, the second never answered
        }
    };
    const auto key = BytesOfHex("0123456789ABCDEF");
    const uint32_t start = clock_.Now();
    EXPECT_FALSE(pad_->LoadKey(key.data(), 8, kKeyTypeMac, 1, nullptr));
    EXPECT_EQ(requests, 2);
    // The confirmed exchange takes a few milliseconds, so nearly all of the time is the second
    // one's wait: the default 4 s, not the 12 s of the first.
    EXPECT_GE(clock_.Now() - start, 4000u);
    EXPECT_LT(clock_.Now() - start, 4200u);
}

// A load refused before its first exchange must not pass its 12 s on to the next command. The two
// cases are refused for different reasons, one for the key's length with its type, the other for
// the missing slot 9 key.
TEST_F(AsciiCommands, RefusedKeyLoadLeavesNoTimeoutBehind) {
    struct Case {
        const char* name;
        int length;
        int type;
        bool withSlot9;
    };
    const Case cases[] = {{"SingleLengthKlk", 8, kKeyTypeKlk, true},
                          {"PinKeyWithoutSlot9", 16, kKeyTypePin, false}};
    const auto key = BytesOfHex("00112233445566778899AABBCCDDEEFF");
    for (const Case& c : cases) {
        EXPECT_FALSE(pad_->LoadKey(key.data(), c.length, c.type, 1,
                                   c.withSlot9 ? slot9Key_.data() : nullptr));
        EXPECT_EQ(pad_->ResultCode, 101) << c.name;
        const uint32_t start = clock_.Now();
        EXPECT_FALSE(pad_->GetStatus());  // unanswered here: the default wait, not 12 s
        // The limit lies just above the default 4 s, so a leftover 12 s would clearly exceed it.
        EXPECT_LT(clock_.Now() - start, 4100u) << c.name;
    }
}

TEST_F(AsciiCommands, LogAndParameterCommandsAreNotAvailable) {
    uint8_t buffer[16];
    // The 5 shows that a refused log read sets the length to 0 instead of leaving it as it was.
    int32_t length = 5;
    EXPECT_FALSE(pad_->StartLogRead(0, 0, nullptr, buffer, 16, &length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(pad_->ResultCode, 101);
    EXPECT_FALSE(pad_->SendParameters(buffer, 1));
    EXPECT_TRUE(line_->writes.empty());
}

}  // namespace
