// The terminal transfer through the main window's real actions and keys, against the terminal
// simulator on a pseudo-terminal: what arrives in the terminal, what comes back, and the window
// during and after each command.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "core/memory_stream.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "editor/qt/tree_model.h"
#include "editor/device/terminal_transfer.h"
#include "terminal/smart_pad.h"

namespace {

using TCall = TScriptedUi::TCallKind;
using TFault = TerminalSimulator::Fault;

class TransferWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Start();
        device->Select();  // the window read COM1 from SETTINGS.INI
        f.Form().OpenDocumentFile(f.dir.File("sample.tlv"), TMergeMode::Replace);
        QApplication::setActiveWindow(f.window.get());
        f.window->activateWindow();
        f.window->UpdateActions();
        // The error display's dialog: its text is kept, nothing waits for a click.
        ShowErrorDialog = [this](TErrorForm& dialog) {
            errors.push_back(dialog.ErrorTextLabel->text().toStdString());
        };
    }
    void TearDown() override {
        ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    }
    TerminalSimulator& Sim() { return device->Simulator(); }
    // A simulator of other options in place of the fixture's.
    void Restart(TerminalSimulator::Options options) {
        device.reset();
        device = std::make_unique<TSimulatedDevice>(options);
    }
    WireBytes Document(TSelection type = TSelection::Document) {
        MemoryStream stream;
        f.Form().SaveDocumentStream(stream, type);
        return stream.Bytes();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(f.window.get(), key, modifiers);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& call : f.ui.CallsOf(TCall::Message)) {
            texts.push_back(call.text);
        }
        return texts;
    }
    bool PortClosed() const {
        return !SmartPad.Connector || SmartPad.Connector->GetState() == TComConnector::kStateClosed;
    }
    // The window is free again: not busy, the actions back, the progress hidden.
    void ExpectWindowFree() {
        EXPECT_EQ(0, f.Form().Busy);
        EXPECT_TRUE(PortClosed());
        EXPECT_TRUE(f.window->ParametersMenu->menuAction()->isEnabled());
        EXPECT_TRUE(f.window->Action(TActionId::FileOpen)->isEnabled());
        EXPECT_FALSE(f.window->CGauge->isVisible());
        EXPECT_EQ(nullptr, QApplication::overrideCursor());
    }
    TTreeModel* DataModel() { return static_cast<TTreeModel*>(f.window->vstTagTree->model()); }
    TTreeNode* NodeOf(uint32_t tag) {
        for (TTreeNode* node = f.Form().vstTagTree.GetFirst(); node;
             node = f.Form().vstTagTree.GetNext(node)) {
            if (node->Data() && node->Data()->tag == tag) {
                return node;
            }
        }
        ADD_FAILURE() << "no node " << std::hex << tag;
        return nullptr;
    }
    // A level-1 node, as the user would pick it: clicked in the view.
    TTreeNode* FocusFirstItem(int group) {
        const QModelIndex top = DataModel()->index(group, 0, QModelIndex());
        const QModelIndex item = DataModel()->index(0, 0, top);
        f.window->vstTagTree->selectionModel()->setCurrentIndex(
            item, QItemSelectionModel::ClearAndSelect);
        return DataModel()->NodeAt(item);
    }

    std::unique_ptr<TSimulatedDevice> device = std::make_unique<TSimulatedDevice>();
    TWindowFixture f;
    std::vector<std::string> errors;
};

TEST_F(TransferWindow, F6LoadsTheWholeSet) {
    const WireBytes set = Document();
    ASSERT_FALSE(set.empty());
    f.ui.AnswerMessage(TDialogResult::Ok);
    Press(Qt::Key_F6);
    EXPECT_EQ(set, Sim().Parameters());
    EXPECT_EQ(1, Sim().StartPackets());
    EXPECT_EQ(std::vector<std::string>{"Загрузка успешно выполнена"}, Messages());
    EXPECT_EQ(1u, f.ui.CallsOf(TCall::Beep).size());
    EXPECT_TRUE(errors.empty());
    ExpectWindowFree();
}

TEST_F(TransferWindow, ShiftF6LoadsTheFocusedElement) {
    TTreeNode* node = FocusFirstItem(0);
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(node, f.Form().vstTagTree.FocusedNode());
    f.window->UpdateActions();
    ASSERT_TRUE(f.window->Action(TActionId::ItemLoad)->isEnabled());
    const WireBytes element = Document(TSelection::Focused);
    f.ui.AnswerMessage(TDialogResult::Ok);
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(element, Sim().Parameters());
    EXPECT_EQ(0, Sim().StartPackets());
    ExpectWindowFree();
}

TEST_F(TransferWindow, SelectionModeLoadsTheTickedElementsAndDeletedOnesAsEmptyItems) {
    Press(Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(f.Form().SelectionMode);
    ASSERT_TRUE(f.window->FilterLoadBox->isChecked());
    // Tick the first group's first item through the view's model, as a click does; delete its
    // second item.
    const QModelIndex top = DataModel()->index(0, 0, QModelIndex());
    const QModelIndex item = DataModel()->index(0, 0, top);
    ASSERT_TRUE(DataModel()->setData(item, Qt::Checked, Qt::CheckStateRole));
    TTreeNode* ticked =
        DataModel()->NodeAt(DataModel()->index(0, 0, DataModel()->index(0, 0, QModelIndex())));
    TTreeNode* deleted =
        DataModel()->NodeAt(DataModel()->index(1, 0, DataModel()->index(0, 0, QModelIndex())));
    ASSERT_NE(nullptr, deleted);
    const uint32_t deletedTag = deleted->Data()->tag;
    f.Form().RemoveNode(deleted, true);
    deleted = NodeOf(deletedTag);
    ASSERT_TRUE(deleted->Disabled());
    f.Form().vstTagTree.SetCheckState(deleted, TCheckState::Checked);
    WireBytes expected;
    f.Form().EncodeSubtree(&f.Form().vstTagTree, expected, ticked, TDisabledNodes::Included);
    WireBytes empty;
    f.Form().EncodeSubtree(&f.Form().vstTagTree, empty, deleted, TDisabledNodes::Included);
    ASSERT_LE(empty.size(), 4u);  // tag and a zero length
    EXPECT_EQ(0, empty.back());
    expected.insert(expected.end(), empty.begin(), empty.end());
    f.ui.AnswerMessage(TDialogResult::Ok);
    Press(Qt::Key_F6);
    EXPECT_EQ(expected, Sim().Parameters());
    EXPECT_EQ(0, Sim().StartPackets());
    ExpectWindowFree();
}

TEST_F(TransferWindow, SelectionModeWithNothingTickedSaysSoAndLeavesThePortShut) {
    Press(Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(f.Form().SelectionMode);
    const WireBytes set = Document();
    ASSERT_EQ(nullptr, SmartPad.Connector);  // the simulated device starts without a link
    f.ui.AnswerMessage(TDialogResult::Ok);
    Press(Qt::Key_F6);
    const auto boxes = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, boxes.size());
    const auto& box = boxes[0];
    EXPECT_EQ("Не отмечено ни одного элемента для загрузки в терминал.", box.text);
    EXPECT_EQ(TMessageKind::Information, box.messageKind);
    EXPECT_EQ(unsigned(kButtonOk), box.buttons);
    EXPECT_TRUE(f.ui.CallsOf(TCall::Beep).empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(nullptr, SmartPad.Connector);  // never connected
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_TRUE(f.Form().SelectionMode);
    EXPECT_TRUE(f.window->FilterLoadBox->isChecked());
    EXPECT_FALSE(f.Form().DocumentModified);
    EXPECT_EQ(set, Document());
    ExpectWindowFree();
}

TEST_F(TransferWindow, StatusNinetyNineStillLoads) {
    Sim().SetStatus(99);
    f.ui.AnswerMessage(TDialogResult::Ok);
    Press(Qt::Key_F6);
    EXPECT_EQ(Document(), Sim().Parameters());
    EXPECT_EQ(std::vector<std::string>{"Загрузка успешно выполнена"}, Messages());
}

TEST_F(TransferWindow, ARefusedPacketStopsTheLoad) {
    // The start packet is the first send-parameters request; the refused one is the first packet
    // of data, and the one after it must not go.
    Sim().TargetFault(0xEA, 2, {TFault::Status, 14, 0x0233});
    const size_t packets = PackParameterItems(Document()).packets.size();
    ASSERT_GE(packets, 2u);
    Press(Qt::Key_F6);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Невозможно загрузить параметры")) << errors[0];
    EXPECT_NE(std::string::npos, errors[0].find("[Код ошибки: 563]")) << errors[0];
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(f.ui.CallsOf(TCall::Beep).size() <= 1u);  // the error dialog's only
    size_t sent = 0;
    for (const auto& request : Sim().Log()) {
        sent += request.command == 0xEA && !request.payload.empty();
    }
    EXPECT_EQ(1u, sent);  // nothing after the refused packet
    EXPECT_TRUE(Sim().Parameters().empty());
    ExpectWindowFree();
}

TEST_F(TransferWindow, CtrlF6ReadsTheTerminalsSetIntoANewUntitledDocument) {
    const WireBytes set = Document();
    // The items of the first packet: a set other than the one shown.
    const WireBytes terminal(
        set.begin(), set.begin() + static_cast<long>(PackParameterItems(set).packets[0].length));
    ASSERT_LT(terminal.size(), set.size());
    Sim().SetParameters(terminal);
    Press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(terminal, Document());
    EXPECT_TRUE(f.Form().DocumentUntitled);
    ExpectWindowFree();
    // Save asks for a name.
    f.ui.CancelFileDialog();
    Press(Qt::Key_F2);
    EXPECT_EQ(1u, f.ui.CallsOf(TCall::SaveDialog).size());
}

// The whole tool bar shows at the size the window opens with: before a read, while the read runs
// (its long progress text beside the bar) and after it, when that text has gone.
TEST_F(TransferWindow, EveryToolBarActionStaysOnTheBarThroughARead) {
    const std::vector<std::string> none;
    EXPECT_EQ(none, ToolBarOverflow(*f.window));
    Sim().SetParameters(Document());
    bool seen = false;
    std::vector<std::string> busyOverflow;
    QImage reading;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen || !f.Form().Busy || !f.window->lbAction->isVisible()) {
            return;
        }
        seen = true;
        EXPECT_EQ("Чтение параметров из терминала...", f.window->lbAction->text().toStdString());
        busyOverflow = ToolBarOverflow(*f.window);
        reading = f.window->grab().toImage();
    });
    probe.start();
    Press(Qt::Key_F6, Qt::ControlModifier);
    probe.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(none, busyOverflow);
    ASSERT_TRUE(errors.empty());
    ExpectWindowFree();
    QCoreApplication::processEvents();
    EXPECT_EQ(none, ToolBarOverflow(*f.window));
    const QString dir = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(reading.save(dir + "/main_window_reading.png"));
    EXPECT_TRUE(f.window->grab().toImage().save(dir + "/main_window_after_read.png"));
}

TEST_F(TransferWindow, AnEmptyFirstReplyGivesAnEmptyDocumentAndNoMessage) {
    Press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(nullptr, f.Form().vstTagTree.GetFirst());
    EXPECT_EQ(0, DataModel()->rowCount(QModelIndex()));
    EXPECT_TRUE(f.Form().DocumentUntitled);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(f.ui.Calls().empty());
    ExpectWindowFree();
}

TEST_F(TransferWindow, AnEndlessReaderStopsAtTheLimit) {
    TerminalSimulator::Options options;
    options.endlessParameters = true;
    Restart(options);
    Sim().SetParameters(Document());
    f.Form().ReadBackLimit = 20000;
    Press(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Невозможно считать параметры из терминала")) << errors[0];
    EXPECT_EQ(nullptr, f.Form().vstTagTree.GetFirst());
    EXPECT_TRUE(f.Form().DocumentUntitled);
    ExpectWindowFree();
}

// Mid-transfer (from inside the message pump): every command but Exit and the tag display is
// locked, the tree takes no ticks, a close waits, and the gauge moves.
TEST_F(TransferWindow, MidTransferTheWindowIsLockedAndACloseWaits) {
    Press(Qt::Key_B, Qt::AltModifier);  // selection mode: check boxes to try
    Press(Qt::Key_B, Qt::AltModifier);
    ASSERT_FALSE(f.Form().SelectionMode);
    bool seen = false;
    bool tickRefused = false;
    bool closeRefused = false;
    std::vector<int> gauge;
    QImage shot;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!f.Form().Busy) {
            return;
        }
        const int at = f.window->CGauge->value();
        if (gauge.empty() || gauge.back() != at) {
            gauge.push_back(at);
        }
        if (seen || at == 0 || at == 100) {
            return;
        }
        seen = true;
        EXPECT_FALSE(f.window->Action(TActionId::FileOpen)->isEnabled());
        EXPECT_FALSE(f.window->Action(TActionId::FileLoad)->isEnabled());
        EXPECT_FALSE(f.window->Action(TActionId::LoadFromTerm)->isEnabled());
        EXPECT_TRUE(f.window->Action(TActionId::Exit)->isEnabled());
        EXPECT_TRUE(f.window->Action(TActionId::ShowTags)->isEnabled());
        EXPECT_FALSE(f.window->ParametersMenu->menuAction()->isEnabled());
        EXPECT_EQ("Загрузка...", f.window->lbAction->text().toStdString());
        EXPECT_TRUE(f.window->CGauge->isVisible());
        const QModelIndex first = DataModel()->index(0, 0, QModelIndex());
        tickRefused = !(DataModel()->flags(first) & Qt::ItemIsUserCheckable) &&
                      !DataModel()->setData(first, Qt::Checked, Qt::CheckStateRole);
        // F6 again is refused; a close waits for the end.
        Press(Qt::Key_F6);
        closeRefused = !f.window->close();
        f.window->resize(900, 640);
        shot = f.window->grab().toImage();
    });
    probe.start();
    const WireBytes set = Document();
    f.ui.AnswerMessage(TDialogResult::Ok);
    Press(Qt::Key_F6);
    probe.stop();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(tickRefused);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_EQ(set, Sim().Parameters());
    EXPECT_EQ(1, Sim().StartPackets());  // the second F6 did not run
    EXPECT_EQ(std::vector<std::string>{"Загрузка успешно выполнена"}, Messages());
    // The close happens after the command, its message included.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window->isVisible(); }, 5000));
    const QString dir = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
    QDir().mkpath(dir);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + "/main_window_transfer.png"));
}

}  // namespace
