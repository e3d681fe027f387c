// Loading parameter sets into a terminal and reading them back: the packing rule as a table, and
// the commands against the terminal simulator on a pseudo-terminal.
#include "editor/device/terminal_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/tlv_defs.h"
#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/form/main_window_shell.h"
#include "editor/tests/support/card_set.h"
#include "editor/tests/support/file_fixture.h"
#include "editor/tests/support/recording_view.h"
#include "terminal/connector.h"
#include "terminal/smart_pad.h"
#include "terminal/terminal_link_error.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

// ---- Packing ----

// A primitive item of exactly size bytes (at least 2).
TBytes ItemOfSize(size_t size) {
    // The one-byte tag 5A and a one-byte length cost 2 bytes, so size 2 is an item with an empty
    // value. A smaller size would wrap around in the subtraction.
    if (size < 4) {
        return Tlv(0x5A, TBytes(size - 2, 0x11));
    }
    // The tag 9F01 takes 2 bytes. Values below 128 bytes need one length byte, values up to 255
    // need two and longer ones three, hence the overheads of 3, 4 and 5. A size of 279, for
    // example, has a value of 274 bytes.
    if (size - 3 < 128) {
        return Tlv(0x9F01, TBytes(size - 3, 0x22));
    }
    if (size - 4 < 256) {
        return Tlv(0x9F01, TBytes(size - 4, 0x33));
    }
    return Tlv(0x9F01, TBytes(size - 5, 0x44));
}

// One case for the packing rule. A largeSize of 0 means that every item fits in a packet.
struct TPackRow {
    const char* name;
    std::vector<size_t> items;    // item sizes in order
    std::vector<size_t> packets;  // packet sizes
    std::vector<int> gauge;       // the gauge after each packet
    size_t largeSize = 0;         // the item no packet carries
};

// The parentheses matter: with braces this would be a vector of two numbers, count and size.
std::vector<size_t> Repeat(size_t size, size_t count) {
    return std::vector<size_t>(count, size);
}

std::vector<int> Steps(std::initializer_list<int> steps) {
    return steps;
}

// Items are added while the packet stays below 280 bytes: 150 + 129 = 279 still go together, and
// the 2 that follow would make 281 and open a new packet. An item of 280 or more travels alone, up
// to 2045 bytes. The gauge is the share of items packed so far, rounded down, so two of three
// items give 66 although they hold nearly all the bytes.
const TPackRow kPackRows[] = {
    {"ten of 100", Repeat(100, 10), Repeat(200, 5), Steps({20, 40, 60, 80, 100})},
    {"150, 129 and 2", {150, 129, 2}, {279, 2}, Steps({66, 100})},
    {"600 between small ones", {10, 600, 10}, {10, 600, 10}, Steps({33, 66, 100})},
    {"exactly 279", {279}, {279}, Steps({100})},
    {"279 reached by two", {277, 2}, {279}, Steps({100})},
    {"280 would be reached", {278, 2}, {278, 2}, Steps({50, 100})},
    {"280 alone", {2, 280, 2}, {2, 280, 2}, Steps({33, 66, 100})},
    {"2045 fits a packet", {2045}, {2045}, Steps({100})},
    {"2046 does not", {10, 2046}, {10, 2046}, Steps({50, 100}), 2046},
    {"nothing", {}, {}, Steps({})},
};

TEST(PackParameterItems, PacksWholeItemsBelowThePacketFill) {
    for (const TPackRow& row : kPackRows) {
        SCOPED_TRACE(row.name);
        TBytes bytes;
        for (size_t size : row.items) {
            const TBytes item = ItemOfSize(size);
            // The packet sizes below mean something only if the item really came out at the size
            // the row asks for, so the test stops here if it did not.
            ASSERT_EQ(item.size(), size);
            bytes.insert(bytes.end(), item.begin(), item.end());
        }
        const TPackingPlan plan = PackParameterItems(bytes);
        EXPECT_EQ(plan.itemCount, row.items.size());
        EXPECT_EQ(plan.parsedBytes, bytes.size());
        std::vector<size_t> sizes;
        std::vector<int> gauge;
        size_t next = 0;
        for (const TParameterPacket& packet : plan.packets) {
            // Each packet must start where the one before it ended, so the packets cover the bytes
            // without a gap or an overlap.
            EXPECT_EQ(packet.offset, next);
            next += packet.length;
            sizes.push_back(packet.length);
            gauge.push_back(packet.gauge);
        }
        EXPECT_EQ(sizes, row.packets);
        EXPECT_EQ(gauge, row.gauge);
        EXPECT_EQ(plan.largeSize, row.largeSize);
        // The row with an oversized item puts one item of 10 bytes before it, hence the offset.
        // Its tag is the one ItemOfSize uses from 4 bytes up.
        if (row.largeSize != 0) {
            EXPECT_EQ(plan.largeTag, 0x9F01u);
            EXPECT_EQ(plan.largeOffset, 10u);
        }
    }
}

// Every item of a large set is packed, not only the first 2048.
TEST(PackParameterItems, PacksEveryItemOfALargeSet) {
    TBytes bytes;
    for (int i = 0; i < 2049; ++i) {
        const TBytes item = ItemOfSize(2);
        bytes.insert(bytes.end(), item.begin(), item.end());
    }
    const TPackingPlan plan = PackParameterItems(bytes);
    EXPECT_EQ(plan.itemCount, 2049u);
    ASSERT_EQ(plan.packets.size(), 15u);  // 139 two-byte items reach 278, a 140th would make 280
    EXPECT_EQ(plan.packets.front().length, 278u);
    // Fourteen full packets carry 1946 items, and the last one takes the remaining 103, or 206
    // bytes, up to the end of the set at 4098.
    EXPECT_EQ(plan.packets.back().offset + plan.packets.back().length, bytes.size());
    EXPECT_EQ(plan.packets.back().gauge, 100);
}

TEST(PackParameterItems, BytesThatFormNoItemAreReported) {
    TBytes bytes = Cat({ItemOfSize(10), ItemOfSize(20)});
    bytes.push_back(0x9F);  // a tag cut short
    // No exception is expected: the plan stops at byte 30 of 31, and a caller sees the leftover by
    // comparing parsedBytes with the size it passed in.
    const TPackingPlan plan = PackParameterItems(bytes);
    EXPECT_EQ(plan.itemCount, 2u);
    EXPECT_EQ(plan.parsedBytes, 30u);
}

// ---- The commands against the simulator ----

constexpr int kPort = 9;

// Connects the form to a simulated terminal. The simulator's pseudo-terminal is published in the
// COM9 environment variable, and the port number is set to match it. The port number, the form
// pointer, the connector and the variable are process-wide, so the destructor has to undo them for
// the next test.
class TransferTest : public TFileFixture {
  protected:
    TransferTest() {
        StartSimulator({});
        savedPort_ = ComPortNumber;
        ComPortNumber = kPort;
        form.Speed9600 = true;
        KorvelForm = &form;
        form.DocumentMode = TDocumentMode::Parameters;
    }
    // The body runs before the members are destroyed, so the port is closed while the simulator
    // still exists, and the global form pointer is cleared while the form is still alive.
    ~TransferTest() override {
        if (SmartPad.Connector) {
            SmartPad.Connector->Close();
        }
        KorvelForm = nullptr;
        ComPortNumber = savedPort_;
        unsetenv("COM9");
    }
    // May be called again within a test. The new simulator replaces the old one along with its
    // log, faults and parameters, and COM9 is overwritten to lead to the new one.
    void StartSimulator(TerminalSimulator::Options options) {
        sim = std::make_unique<TerminalSimulator>(options);
        setenv("COM9", sim->SlavePath().c_str(), 1);
    }
    void LoadSet(const TBytes& description, const TBytes& set) {
        LoadParameterDescription(description);
        LoadParameters(set);
    }
    // Counts matches as FindData does, but reports a test failure when there is none. That does
    // not stop the test, so the caller still gets null.
    TTreeNode* NodeOf(uint32_t tag, int nth = 0) {
        for (TTreeNode* node = form.vstTagTree.GetFirst(); node;
             node = form.vstTagTree.GetNext(node)) {
            if (node->Data() && node->Data()->tag == tag && nth-- == 0) {
                return node;
            }
        }
        ADD_FAILURE() << "no node " << std::hex << tag;
        return nullptr;
    }
    // Runs the command; the error's text and code, "" when it succeeded.
    std::string Run(const std::function<void()>& command, int* code = nullptr) {
        // Only these two error types become text; any other exception goes on to the test
        // framework and fails the test. The code is set for EPlainException alone and otherwise
        // keeps the caller's value.
        try {
            command();
        } catch (const EPlainException& e) {
            if (code) {
                *code = e.HelpContext();
            }
            return e.what();
        } catch (const ETerminalLinkError& e) {
            return e.what();
        }
        return {};
    }
    // A connector that was never created counts as closed too.
    bool PortClosed() const {
        return !SmartPad.Connector || SmartPad.Connector->GetState() == TComConnector::kStateClosed;
    }
    // The packet that starts a whole-set load uses the same command with an empty payload, so it
    // is left out here. A packet the terminal refused is still in the log and is counted.
    std::vector<WireBytes> DataPackets() {
        std::vector<WireBytes> packets;
        for (const auto& received : sim->Log()) {
            if (received.command == 0xEA && !received.payload.empty()) {
                packets.push_back(received.payload);
            }
        }
        return packets;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& call : ui.CallsOf(TScriptedUi::TCallKind::Message)) {
            texts.push_back(call.text);
        }
        return texts;
    }

    std::unique_ptr<TerminalSimulator> sim;
    int savedPort_ = 1;
};

using TEvents = std::vector<std::string>;

TEST_F(TransferTest, WholeSetArrivesItemForItemAfterTheStartPacket) {
    LoadSet(FilesDescription(), FilesParameterSet());
    // This answers the success message. A box that has no scripted answer left fails the test, so
    // a second message would be noticed.
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    EXPECT_EQ(ToHex(sim->Parameters()), ToHex(FilesParameterSet()));
    EXPECT_EQ(sim->StartPackets(), 1);
    for (const WireBytes& packet : DataPackets()) {
        EXPECT_LT(packet.size(), kPacketFill);
    }
    // The expected gauge lines come from packing the same bytes separately, so the transfer has to
    // follow the plan packet by packet. The busy state is applied twice, once when the work begins
    // and once when it ends.
    const TPackingPlan plan = PackParameterItems(FilesParameterSet());
    TEvents expected{"progress Подключение...", "busy", "progress Загрузка..."};
    for (const TParameterPacket& packet : plan.packets) {
        expected.push_back("gauge " + std::to_string(packet.gauge));
    }
    expected.insert(expected.end(), {"busy", "hide"});
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(Messages(), TEvents{"Загрузка успешно выполнена"});
    EXPECT_EQ(ui.CallsOf(TScriptedUi::TCallKind::Beep).size(), 1u);
    EXPECT_TRUE(PortClosed());
}

TEST_F(TransferTest, DeletedParametersGoOutAsZeroLengthItems) {
    LoadSet(FilesDescription(), FilesParameterSet());
    form.RemoveNode(NodeOf(0xDF8102), true);
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    // The expected set is the original with one item swapped in place: DF 81 02 02 2C 01 becomes
    // DF 81 02 00, and the items around it keep their order.
    TBytes expected = FilesParameterSet();
    const TBytes timeout = Tlv(0xDF8102, U16(300));
    const auto at = std::search(expected.begin(), expected.end(), timeout.begin(), timeout.end());
    ASSERT_NE(at, expected.end());
    // Erasing invalidates the iterator at, so the insertion uses the position that erase returns.
    const auto end = expected.erase(at, at + static_cast<long>(timeout.size()));
    const TBytes empty = Tlv(0xDF8102, {});
    expected.insert(end, empty.begin(), empty.end());
    EXPECT_EQ(ToHex(sim->Parameters()), ToHex(expected));
}

TEST_F(TransferTest, TickedElementsGoWithoutAStartPacket) {
    LoadSet(FilesDescription(), FilesParameterSet());
    form.FilterLoadActionExecute();
    ASSERT_TRUE(form.SelectionMode);
    form.vstTagTree.SetCheckState(NodeOf(0xDF8103), TCheckState::Checked);
    // Index 1 is the second card. Ticking the record sends it whole, with its number and title, as
    // the expected bytes below show.
    form.vstTagTree.SetCheckState(NodeOf(0xFF8110, 1), TCheckState::Checked);
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    EXPECT_EQ(sim->StartPackets(), 0);
    const TBytes second = Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(2)), Tlv(0xDF8113, Oem("2 Мир"))}));
    EXPECT_EQ(ToHex(sim->Parameters()), ToHex(Cat({Tlv(0xDF8103, U8(125)), second})));
    // Each element is its own transfer, so each one's gauge reaches 100.
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "gauge 100"), 2);
    // The same command leaves selection mode again and takes the check boxes off the nodes.
    form.FilterLoadActionExecute();
    EXPECT_FALSE(form.SelectionMode);
    EXPECT_EQ(NodeOf(0xDF8103)->CheckType(), TCheckType::None);
}

// Selection mode with nothing ticked says so before the port opens, and changes nothing.
TEST_F(TransferTest, SelectionModeWithNothingTickedIsRefusedBeforeThePortOpens) {
    LoadSet(FilesDescription(), FilesParameterSet());
    form.FilterLoadActionExecute();
    ASSERT_TRUE(form.SelectionMode);
    // A tick taken back leaves nothing ticked either.
    form.vstTagTree.SetCheckState(NodeOf(0xDF8103), TCheckState::Checked);
    form.vstTagTree.SetCheckState(NodeOf(0xDF8103), TCheckState::Unchecked);
    const TBytes before = SaveParameters();
    // The connector is process-wide and may be left from an earlier test. Dropping it first makes
    // the null check below proof that this command created none.
    if (SmartPad.Connector) {
        SmartPad.Connector->Close();
        SmartPad.Connector.reset();
    }
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    const auto messages = ui.CallsOf(TScriptedUi::TCallKind::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Не отмечено ни одного элемента для загрузки в терминал.");
    EXPECT_EQ(messages[0].messageKind, TMessageKind::Information);
    EXPECT_EQ(messages[0].buttons, unsigned(kButtonOk));
    EXPECT_TRUE(ui.CallsOf(TScriptedUi::TCallKind::Beep).empty());
    EXPECT_EQ(SmartPad.Connector, nullptr);  // never connected
    EXPECT_TRUE(sim->Log().empty());
    EXPECT_TRUE(view.calls.empty());  // no progress, no busy state
    EXPECT_EQ(form.Busy, 0);
    EXPECT_TRUE(form.SelectionMode);
    EXPECT_EQ(NodeOf(0xDF8103)->CheckType(), TCheckType::TriState);
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(before));
}

TEST_F(TransferTest, FocusedElementGoesAloneWithoutAStartPacket) {
    LoadSet(FilesDescription(), FilesParameterSet());
    form.vstTagTree.SetFocusedNode(NodeOf(0xFF8110));
    ui.AnswerMessage(TDialogResult::Ok);
    // The argument true sends the focused element, here the first card with its children; false
    // sends the whole set or the ticked elements.
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(true); }), "");
    EXPECT_EQ(sim->StartPackets(), 0);
    EXPECT_EQ(ToHex(sim->Parameters()),
              ToHex(Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(1)), Tlv(0xDF8113, Oem("1 Visa"))}))));
}

TEST_F(TransferTest, StatusNinetyNineStillLoads) {
    LoadSet(FilesDescription(), FilesParameterSet());
    // Unlike status 5, which stops the load in the failure table below, 99 lets it go ahead.
    sim->SetStatus(99);
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    EXPECT_EQ(ToHex(sim->Parameters()), ToHex(FilesParameterSet()));
}

TEST_F(TransferTest, FailuresLeaveTheWindowFreeAndThePortClosed) {
    struct TRow {
        const char* name;
        std::function<void(TerminalSimulator&)> arrange;
        std::string error;
        int code;
        size_t packetsSent;  // data packets that reached the terminal, the last one refused
    };
    const TRow rows[] = {
        {"absent terminal", [](TerminalSimulator& s) { s.SetStatus(5); },
         "Устройство не подключено!", 5, 0},
        {"refused second packet",
         [](TerminalSimulator& s) {
             // The start packet is the first 0xEA command, so the third one is the second data
             // packet. The expected error code is the last number, 0x0203, not the status 14.
             s.TargetFault(0xEA, 3, {TerminalSimulator::Fault::Status, 14, 0x0203});
         },
         "Невозможно загрузить параметры", 0x0203, 2},
        {"port missing", [](TerminalSimulator&) { setenv("COM9", "/nonexistent/korvel-port", 1); },
         kPortOpenErrorText, 0, 0},
    };
    LoadSet(CardsDescription(), Cards(60));  // four packets
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh simulator for each row keeps faults and received parameters from carrying over.
        // It must come before arrange, which sets its fault on this simulator or points COM9
        // elsewhere.
        StartSimulator({});
        row.arrange(*sim);
        view.calls.clear();
        int code = 0;
        // No message answer is scripted for these rows, so a message box on a failed load would
        // fail the test.
        EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }, &code), row.error);
        EXPECT_EQ(code, row.code);
        const std::vector<WireBytes> sent = DataPackets();
        EXPECT_EQ(sent.size(), row.packetsSent);
        // The packets before the refused one stay in the terminal.
        EXPECT_EQ(sim->Parameters(), sent.empty() ? WireBytes{} : sent.front());
        EXPECT_EQ(form.Busy, 0);
        EXPECT_TRUE(PortClosed());
        ASSERT_GE(view.calls.size(), 2u);
        // Whatever step failed, the window's last two calls must release the busy state and hide
        // the progress, even when the port could not be opened.
        EXPECT_EQ(view.calls[view.calls.size() - 2], "busy");
        EXPECT_EQ(view.calls.back(), "hide");
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(ui.CallsOf(TScriptedUi::TCallKind::Beep).empty());
}

TEST_F(TransferTest, AnItemNoPacketCarriesIsRefusedBeforeAnythingIsSent) {
    LoadSet(FilesDescription(), FilesParameterSet());
    TTreeNode* key = NodeOf(0xDF8109);
    TValueRecord* value = form.GetNodeValue(key);
    ASSERT_NE(value, nullptr);
    // Written straight into the node's value: 3 + 3 + 2041 = 2047 bytes, above the 2045 that a
    // packet can carry.
    value->bytes.assign(2041, 0xAB);  // 3 tag bytes, 3 length bytes: 2047 in all
    const std::string error = Run([&] { form.FileLoadActionExecute(false); });
    EXPECT_NE(error.find("DF8109"), std::string::npos) << error;
    EXPECT_NE(error.find("2047"), std::string::npos) << error;
    EXPECT_NE(error.find(key->Data()->caption), std::string::npos) << error;
    // The size is checked before the port is used and before the window shows progress, so neither
    // leaves a trace.
    EXPECT_TRUE(sim->Log().empty());
    EXPECT_TRUE(view.calls.empty());
    // One byte less goes.
    value->bytes.assign(2039, 0xAB);
    // The item is now 3 + 3 + 2039 = 2045 bytes, the largest that fits, so the load runs through
    // to its success message.
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    EXPECT_EQ(ToHex(sim->Parameters()), ToHex(SaveParameters()));
}

// A set of more than 2048 items goes whole, and reads back byte for byte with the gauge at 100.
TEST_F(TransferTest, LargeSetLoadsWholeAndReadsBackEqual) {
    const TBytes set = Cards(2600);
    // The set has to be larger than the size at which the read gauge is full, or the check for
    // repeated 100s at the end would have nothing to see.
    ASSERT_GT(set.size(), kReadGaugeFull);
    LoadSet(CardsDescription(), set);
    ui.AnswerMessage(TDialogResult::Ok);
    EXPECT_EQ(Run([&] { form.FileLoadActionExecute(false); }), "");
    EXPECT_EQ(sim->Parameters().size(), set.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both large byte vectors.
    EXPECT_TRUE(sim->Parameters() == set);

    // Empties the document first, so the equal bytes after the read can only have come from the
    // terminal.
    LoadParameters({});
    view.calls.clear();
    EXPECT_EQ(Run([&] { form.LoadFromTermActionExecute(); }), "");
    EXPECT_TRUE(SaveParameters() == set);
    EXPECT_TRUE(form.DocumentUntitled);
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_EQ(view.calls.front(), "progress Чтение параметров из терминала...");
    // The gauge may stand still but must not fall or pass 100. The lines at exactly 100 are
    // counted for the check after the loop.
    int last = 0;
    int hundreds = 0;
    for (const std::string& e : view.calls) {
        if (e.rfind("gauge ", 0) == 0) {
            const int at = std::stoi(e.substr(6));
            EXPECT_GE(at, last);
            EXPECT_LE(at, 100);
            last = at;
            hundreds += at == 100;
        }
    }
    EXPECT_GT(hundreds, 2);            // the gauge stays at 100 past 25000 bytes
    EXPECT_EQ(Messages().size(), 1u);  // the load's; the read shows none
}

TEST_F(TransferTest, ReadingGivesANewUntitledDocument) {
    LoadSet(FilesDescription(), FilesParameterSet());
    form.odFile.fileName = TempPath("open.tlv");
    // The terminal holds just two items, neither with the value in the open set. The save below
    // must give exactly these two, which shows that reading replaces the document and does not
    // merge into it.
    sim->SetParameters(Cat({Tlv(0xDF8103, U8(7)), Tlv(0xDF8121, U32(9))}));
    EXPECT_EQ(Run([&] { form.LoadFromTermActionExecute(); }), "");
    EXPECT_EQ(ToHex(SaveParameters()), ToHex(Cat({Tlv(0xDF8103, U8(7)), Tlv(0xDF8121, U32(9))})));
    EXPECT_TRUE(form.DocumentUntitled);
    EXPECT_EQ(view.calls.back(), "hide");
    EXPECT_TRUE(PortClosed());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TransferTest, AnEmptyFirstReplyGivesAnEmptyUntitledDocument) {
    LoadSet(FilesDescription(), FilesParameterSet());
    // The new simulator was given no parameters, so its first reply is already the end. That
    // counts as success: the gauge still goes to 100 and no error is raised.
    EXPECT_EQ(Run([&] { form.LoadFromTermActionExecute(); }), "");
    EXPECT_EQ(form.vstTagTree.GetFirst(), nullptr);
    EXPECT_TRUE(form.DocumentUntitled);
    EXPECT_TRUE(Messages().empty());
    // The caption names no file as soon as the document is no longer the one that was open.
    EXPECT_EQ(view.calls, (TEvents{"progress Чтение параметров из терминала...", "wait on", "busy",
                                   "caption Настройка терминалов - [без имени]", "gauge 100",
                                   "busy", "wait off", "hide"}));
}

TEST_F(TransferTest, AFailedReadLeavesAnEmptyUntitledDocument) {
    struct TRow {
        const char* name;
        TerminalSimulator::Options options;
        std::function<void(TerminalSimulator&)> arrange;
        int code;
    };
    const TRow rows[] = {
        {"refused read",
         {},
         [](TerminalSimulator& s) {
             // The first 0xA5 request is answered and the second refused, so the read breaks off
             // after it has begun. The status 7 comes back as the error code.
             s.TargetFault(0xA5, 2, {TerminalSimulator::Fault::Status, 7});
         },
         7},
        {"endless reader",
         {.readChunk = 500, .endlessParameters = true},
         {},
         TSmartPad::kMalformedReply},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before left the document empty, so each row loads the set again and then poses
        // as a document opened from open.tlv.
        LoadSet(FilesDescription(), FilesParameterSet());
        form.odFile.fileName = TempPath("open.tlv");
        form.DocumentUntitled = false;
        // The endless terminal sends 500 bytes at a time, so this limit is reached after eight
        // replies. Without a limit that read would have no end.
        form.ReadBackLimit = 4000;
        StartSimulator(row.options);
        sim->SetParameters(FilesParameterSet());
        // The endless row has nothing to arrange, and calling an empty std::function would throw.
        if (row.arrange) {
            row.arrange(*sim);
        }
        int code = 0;
        EXPECT_EQ(Run([&] { form.LoadFromTermActionExecute(); }, &code),
                  "Невозможно считать параметры из терминала");
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(form.vstTagTree.GetFirst(), nullptr);
        EXPECT_TRUE(form.DocumentUntitled);
        EXPECT_EQ(form.Busy, 0);
        EXPECT_TRUE(PortClosed());
        // A Save now asks for a name instead of writing the empty set over the file.
        ui.CancelFileDialog();
        // The result of the save is ignored. What counts is that the scripted cancel was used up,
        // so a file dialog did appear, and that open.tlv was not created.
        Run([&] { form.FileSaveActionExecute(); });
        EXPECT_EQ(ui.UnusedAnswers(), 0u);
        EXPECT_EQ(SniffFormat(TempPath("open.tlv")), "none");
    }
}

}  // namespace
