// The window tests' device: the terminal simulator on a pseudo-terminal as the editor's COM port,
// reached through the process-wide SmartPad with the window's port and speed, the message pump
// running while replies are awaited, and scripted faults that land on one chosen request.
#include <gtest/gtest.h>

#include <QTimer>

#include "editor/form/main_window_shell.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "editor/model/app_exception.h"
#include "terminal/message_pump.h"
#include "terminal/smart_pad.h"

namespace {

using TFault = TerminalSimulator::Fault;
constexpr uint8_t kParameterPacket = 0xEA;

class SimulatedDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
        device.Select();
    }
    // The window's load command: connect with the window's port and speed, presence check,
    // the start packet, then the document in packets. False when it ended with a device error.
    bool LoadDocument() {
        try {
            f.Form().FileLoadActionExecute(false);
        } catch (const EAppException& error) {
            EXPECT_STREQ("Невозможно загрузить параметры", error.what());
            return false;
        }
        EXPECT_EQ(std::vector<std::string>{"Загрузка успешно выполнена"}, Messages());
        return true;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& call : f.ui.CallsOf(TScriptedUi::TCallKind::Message)) {
            texts.push_back(call.text);
        }
        return texts;
    }
    WireBytes SavedDocument() {
        MemoryStream stream;
        f.Form().SaveDocumentStream(stream, TSelection::Document);
        return WireBytes(stream.Bytes().begin(), stream.Bytes().end());
    }
    std::vector<TerminalSimulator::Received> Packets() {
        std::vector<TerminalSimulator::Received> packets;
        for (const auto& request : device.Simulator().Log()) {
            if (request.command == kParameterPacket) {
                packets.push_back(request);
            }
        }
        return packets;
    }

    TSimulatedDevice device;
    TWindowFixture f;
};

TEST_F(SimulatedDevice, TheDocumentReachesTheTerminalWhileTheWindowKeepsPainting) {
    EXPECT_EQ(nullptr, SmartPad.Connector);  // no link left from an earlier test
    EXPECT_EQ(TSimulatedDevice::kPort, ComPortNumber);
    EXPECT_EQ(0, SuppressMessagePump);
    int fired = 0;
    QTimer::singleShot(0, [&fired] { ++fired; });
    f.ui.AnswerMessage(TDialogResult::Ok);
    ASSERT_TRUE(LoadDocument()) << int(SmartPad.ResultCode);
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
    EXPECT_EQ(SavedDocument(), device.Simulator().Parameters());
    EXPECT_EQ(1, device.Simulator().StartPackets());
    EXPECT_EQ(115200u, SmartPad.CurrentSpeed());
    // Only the pump, called while the replies were awaited, ran the window's events.
    EXPECT_EQ(1, fired);
}

TEST_F(SimulatedDevice, AFaultLandsOnTheThirdParameterPacket) {
    EXPECT_EQ(nullptr, SmartPad.Connector);
    device.Simulator().TargetFault(kParameterPacket, 3, {TFault::Status, 14, 0x0321});
    EXPECT_FALSE(LoadDocument());
    EXPECT_EQ(0x0321, SmartPad.DeviceErrorCode());
    EXPECT_TRUE(Messages().empty());
    const auto packets = Packets();
    ASSERT_GE(packets.size(), 3u);
    EXPECT_TRUE(packets[0].payload.empty());  // the start packet counts as the first
    EXPECT_FALSE(packets[1].payload.empty());
    EXPECT_FALSE(device.Simulator().Parameters().empty());
    // The terminal took the first packet only: the third request was refused.
    EXPECT_EQ(packets[1].payload, device.Simulator().Parameters());
}

TEST_F(SimulatedDevice, SuppressedPumpRunsNoEventsDuringTheWait) {
    SuppressMessagePump = 1;
    int fired = 0;
    QTimer::singleShot(0, [&fired] { ++fired; });
    // Requests as the dialogs that suppress the pump send them (the load lets it run).
    ASSERT_TRUE(SmartPad.Connect(static_cast<uint8_t>(ComPortNumber & 0xFF), GetBaudRate(),
                                 TFraming::Binary));
    ASSERT_TRUE(SmartPad.SendParameters(nullptr, 0));
    ASSERT_TRUE(SmartPad.GetStatus());
    EXPECT_EQ(0, fired);
}

}  // namespace
