// The event log viewer offscreen against the terminal simulator on a pseudo-terminal: opening
// with and without a terminal, reading block by block and to the end, cancelling, a read
// failing mid-way, the event filter as the terminal received it, log files and the saved text.
#include "editor/qt/view_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "core/byte_order.h"
#include "editor/model/app_exception.h"
#include "editor/device/log_text.h"
#include "editor/form/main_window_shell.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "terminal/message_pump.h"
#include "terminal/tests/support/scaled_clock.h"

namespace {

using TCall = TScriptedUi::TCallKind;

// Builds one record as the log carries it: the time in four bytes, lowest first, the event number,
// the length of the data, then the data. The length takes a single byte, so data must stay within
// 255 bytes. Four bytes of data make a record of 10 bytes.
WireBytes LogRecord(uint32_t time, uint8_t event, const WireBytes& data) {
    WireBytes record = {static_cast<uint8_t>(time),
                        static_cast<uint8_t>(time >> 8),
                        static_cast<uint8_t>(time >> 16),
                        static_cast<uint8_t>(time >> 24),
                        event,
                        static_cast<uint8_t>(data.size())};
    return record + data;
}

// A block of count records of event 7 ("Загрузка параметров"), the first numbered first.
WireBytes Block(int first, int count) {
    WireBytes block;
    for (int i = 0; i < count; ++i) {
        // The number goes into one byte, so first + count must not pass 256 or the numbers start
        // again from 0. Each record is 10 bytes, which the tests below count on when they cut a
        // block short or need one of a certain size.
        block = block + LogRecord(0, 7, {'c', static_cast<uint8_t>(first + i), 'b', 1});
    }
    return block;
}

// Binary mode keeps the "\r\n" line ends, so the result can be compared byte for byte. A file that
// cannot be opened gives an empty string, which shows up as a mismatch in the caller's check and
// not here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample log's records, without its header: a terminal's block.
WireBytes SampleRecords() {
    const std::string sample = ReadFile(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D");
    // The header ends at the first zero byte; the records start just after it.
    return WireBytes(sample.begin() + static_cast<long>(sample.find('\0') + 1), sample.end());
}

// Leaves a picture in the build tree and hands the image back, so that a caller can check its
// size. A failed save is reported as a failure but does not stop the test.
QImage SaveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
    QDir().mkpath(dir);
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(image.save(dir + "/" + name));
    return image;
}

// Each test runs the viewer against a simulated terminal with the error dialogs collected in a
// list. A test first sets limits, pad, log blocks or faults as it needs, then calls Open, then
// clicks the viewer's buttons and compares the memo with what the simulator was given and what it
// received.
class ViewFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Start();
        // Open and WholeText dereference the resource, so a test must not go on without it.
        ASSERT_NE(nullptr, ResourceStream);
        f.Form().Speed9600 = true;
        device.Select();
        // The default hook runs the dialog modally, which would block a test with nobody to close
        // it. This one records the text and returns at once.
        ShowErrorDialog = [this](TErrorForm& dialog) {
            errors.push_back(dialog.ErrorTextLabel->text().toStdString());
        };
    }
    void TearDown() override {
        // The viewer goes first, while the error hook and the list it fills still exist: errors is
        // declared after viewer and would otherwise be destroyed before it. Only then is the modal
        // hook put back, since the test's one holds a pointer to this fixture.
        viewer.reset();
        ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    }
    // The viewer shown, its status request answered (or failed).
    void Open(bool expectConnected = true) {
        // limits and pad are handed over at construction, so a test that changes them has to do so
        // before calling Open. Without a pad of its own the viewer uses the process-wide SmartPad.
        viewer = std::make_unique<TViewForm>(f.window.get(), *ResourceStream,
                                             pad ? *pad : SmartPad, limits);
        viewer->show();
        if (expectConnected) {
            // The connection is made after show() returns, so the event loop has to run until it
            // is there. A failed ASSERT leaves only this method, not the test that called it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->Connected(); }, 10000));
        } else {
            // Waits for the error dialog, as a viewer that fails to connect gives no other change
            // to wait for. The longer limit leaves room for the attempts to run out.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, 20000));
        }
    }
    // Counts the log commands the simulator received since it was created, over all searches. The
    // request answered by an empty block counts too, so reading three blocks to the end makes
    // four.
    int LogReads() {
        int reads = 0;
        for (const auto& received : sim->Log()) {
            reads += received.command == 0xA7 ? 1 : 0;
        }
        return reads;
    }
    std::string Memo() const { return viewer->LogText(); }
    size_t Records() const {
        size_t count = 0;
        // Counts occurrences of the event's name, which stands once in the text of each record
        // made by Block. Records of other events are not counted.
        for (size_t at = Memo().find("Загрузка параметров"); at != std::string::npos;
             at = Memo().find("Загрузка параметров", at + 1)) {
            ++count;
        }
        return count;
    }

    // The text as the decoder gives each block at once, with the line of a record cut short.
    static std::string WholeText(const std::vector<WireBytes>& blocks) {
        // The expected text is decoded without the viewer: no pieces, no cap, a whole block at a
        // time. Comparing the memo with it shows that cutting blocks into pieces changes nothing.
        const TLogDecoder decoder(*ResourceStream);
        std::string text;
        for (const WireBytes& block : blocks) {
            const TLogBlockText decoded = decoder.AppendLogRecords(block);
            text += decoded.text + UndecodedBytesLine(decoded.undecoded);
        }
        return text;
    }
    static std::string WithoutCr(const std::string& text) {
        // The log text ends its lines with "\r\n" while the memo's document gives "\n", so the
        // expected text loses its '\r' before it is compared with what the memo shows.
        return QString::fromStdString(text).remove('\r').toStdString();
    }
    // The memo's text as it shows, and as a copy of all of it gives it.
    std::string Shown() const { return viewer->Memo1->toPlainText().toStdString(); }
    std::string Copied() const {
        QTextCursor all(viewer->Memo1->document());
        all.select(QTextCursor::Document);
        // The selection is taken as a document fragment because QTextCursor::selectedText() would
        // give U+2029 between paragraphs in place of line feeds.
        return all.selection().toPlainText().toStdString();
    }

    // The order of these members matters. sim is initialized from device and so must follow it.
    // Members are destroyed in reverse, so the simulated terminal outlives the window, and pad
    // outlives the viewer that uses it.
    TSimulatedDevice device;
    TerminalSimulator* sim = &device.Simulator();
    TWindowFixture f;
    TLogTextLimits limits;
    std::unique_ptr<TSmartPad> pad;  // the viewer's protocol object when not the process's
    std::unique_ptr<TViewForm> viewer;
    std::vector<std::string> errors;
};

TEST_F(ViewFormTest, OpensWithATerminalInTheEditingState) {
    Open();
    EXPECT_EQ("Журнал событий", viewer->windowTitle().toStdString());
    EXPECT_TRUE(viewer->Editing());
    EXPECT_EQ("Отменить", viewer->NewSearchBtn->text().toStdString());
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
    EXPECT_TRUE(viewer->ReadToEndBtn->isEnabled());
    EXPECT_TRUE(viewer->FilterPanel->isEnabled());
    EXPECT_EQ(QDate::currentDate(), viewer->DateTimePicker1->date());
    EXPECT_EQ(QDate::currentDate(), viewer->DateTimePicker2->date());
    EXPECT_EQ(QTime(0, 0, 1), viewer->DateTimePicker3->time());
    EXPECT_EQ(QTime(23, 59, 59), viewer->DateTimePicker4->time());
    EXPECT_FALSE(viewer->EventFilterCheck->isChecked());
    EXPECT_FALSE(viewer->EventFilterList->isEnabled());
    // The filter test below ticks items 0, 9 and 13, so at least 14 are needed.
    ASSERT_GE(viewer->EventFilterList->count(), 14);
    EXPECT_EQ("Включение терминала", viewer->EventFilterList->item(0)->text().toStdString());
    EXPECT_EQ(Qt::Unchecked, viewer->EventFilterList->item(0)->checkState());
    // The viewer holds the message pump suppressed while it is open; the F8 test checks that the
    // count is back at 0 after it closes.
    EXPECT_EQ(1, SuppressMessagePump);
    EXPECT_TRUE(errors.empty());
    // The dates the 1990 time cannot hold are not offered.
    EXPECT_EQ(QDate(1990, 1, 1), viewer->DateTimePicker1->minimumDate());
    EXPECT_EQ(QDate(2100, 2, 28), viewer->DateTimePicker2->maximumDate());
    // 1 March is the day after the maximum, as 2100 is not a leap year. The picker held today's
    // date before, so finding 28 February shows that the date was brought down to the maximum and
    // not just ignored.
    viewer->DateTimePicker2->setDate(QDate(2100, 3, 1));
    EXPECT_EQ(QDate(2100, 2, 28), viewer->DateTimePicker2->date());
    // The filter list follows the check box.
    viewer->EventFilterCheck->click();
    EXPECT_TRUE(viewer->EventFilterList->isEnabled());
    // "Отменить" leaves the editing state without a search.
    viewer->NewSearchBtn->click();
    EXPECT_FALSE(viewer->Editing());
    EXPECT_EQ("Новый поиск...", viewer->NewSearchBtn->text().toStdString());
    EXPECT_FALSE(viewer->FilterPanel->isEnabled());
    EXPECT_EQ(0, LogReads());
    viewer->close();
    EXPECT_FALSE(viewer->Connected());
}

// The operating system's port, telling when it is opened.
class TWatchedPort : public ISerialDevice {
  public:
    explicit TWatchedPort(std::function<void()> onOpen) : onOpen_(std::move(onOpen)) {}
    bool IsOpen() const override { return port_->IsOpen(); }
    bool Open(uint8_t portNumber) override {
        // The callback runs before the port is opened, so what it sees is the state before any
        // exchange with the terminal.
        onOpen_();
        return port_->Open(portNumber);
    }
    bool Configure(const SerialLineSettings& settings) override {
        return port_->Configure(settings);
    }
    bool PurgeRx() override { return port_->PurgeRx(); }
    bool Write(const uint8_t* bytes, size_t count) override { return port_->Write(bytes, count); }
    long Read(uint8_t* out, size_t max) override { return port_->Read(out, max); }
    void Close() override { port_->Close(); }

  private:
    std::function<void()> onOpen_;
    std::unique_ptr<ISerialDevice> port_ = CreatePosixSerialDevice();
};

// Counts the paint events of the object it is installed on; those of child widgets do not pass
// through it.
class TPaintCount : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // The base class returns false, so the event still reaches the widget and the painting is
        // not disturbed by the counting.
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

TEST_F(ViewFormTest, TheViewerIsPaintedBeforeItConnects) {
    TPaintCount count;
    int paintsAtConnect = -1;
    pad = std::make_unique<TSmartPad>([&] {
        return std::make_unique<TWatchedPort>([&] {
            // Only the first opening is kept. A later one could come after more painting and would
            // hide a connection made too early.
            if (paintsAtConnect < 0) {
                paintsAtConnect = count.paints;
            }
        });
    });
    // Open() is not used here, because the event filter has to be installed between the
    // construction and show(); otherwise the first painting could go uncounted.
    viewer = std::make_unique<TViewForm>(f.window.get(), *ResourceStream, *pad);
    viewer->installEventFilter(&count);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->Connected(); }, 10000));
    // paintsAtConnect starts at -1, so this fails both when the port was opened before any
    // painting and when this port was never opened at all.
    EXPECT_GE(paintsAtConnect, 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ViewFormTest, OpensWithoutATerminalForLogFilesOnly) {
    ScaledClock fast(16);
    for (int i = 0; i < 8; ++i) {
        // Enough silences are queued for repeated attempts to go unanswered as well. The check
        // below expects a single dialog, however many of them are used up.
        sim->QueueFault({TerminalSimulator::Fault::Silence});
    }
    Open(false);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Терминал не подключен!\n\n")) << errors[0];
    EXPECT_NE(std::string::npos, errors[0].find("[Код ошибки: 233]")) << errors[0];
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->Connected());
    EXPECT_FALSE(viewer->NewSearchBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadToEndBtn->isEnabled());
    EXPECT_TRUE(viewer->OpenBinaryLogBtn->isEnabled());
    // The file dialog's answer is queued before the click, because click() runs the whole handler,
    // dialog included, before it returns.
    f.ui.ChooseFile(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D");
    viewer->OpenBinaryLogBtn->click();
    EXPECT_EQ(0u, Memo().find("NALO Терминал T-2100"));
}

TEST_F(ViewFormTest, ReadsBlockByBlockUntilAnEmptyOne) {
    sim->SetLogBlocks({Block(1, 3), Block(4, 2)});
    Open();
    viewer->ReadNextBtn->click();
    EXPECT_EQ(3u, Records());
    EXPECT_NE(std::string::npos, Memo().find("Пакетов: 1, результат: Успешно"));
    EXPECT_FALSE(viewer->Editing());
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
    // Without the filter every event is asked for.
    const WireBytes start = sim->LastLogStart();
    ASSERT_EQ(42u, start.size());
    // Bytes 1 to 32 of the request are the event mask, one bit for each of 256 events; with the
    // filter off all bits are set.
    EXPECT_EQ(WireBytes(32, 0xFF), WireBytes(start.begin() + 1, start.begin() + 33));
    // Editing new criteria and cancelling returns to the search in hand.
    viewer->NewSearchBtn->click();
    EXPECT_TRUE(viewer->Editing());
    viewer->DateTimePicker1->setDate(QDate(2000, 1, 1));
    viewer->NewSearchBtn->click();
    EXPECT_FALSE(viewer->Editing());
    // The date typed in is dropped and the picker goes back to the period of the search in
    // progress, so the next read continues that search with the criteria it was started with.
    EXPECT_EQ(QDate::currentDate(), viewer->DateTimePicker1->date());
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
    viewer->ReadNextBtn->click();
    EXPECT_EQ(5u, Records());
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
    viewer->ReadNextBtn->click();  // the empty block
    EXPECT_EQ(5u, Records());
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadToEndBtn->isEnabled());
    // Two blocks with records and the empty one that marks the end. The two clicks on the search
    // button in between sent no log command.
    EXPECT_EQ(3, LogReads());
    EXPECT_TRUE(viewer->Connected());
    // A new search empties the memo and starts again.
    viewer->NewSearchBtn->click();
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
    viewer->ReadNextBtn->click();
    // Three and not eight: the memo was emptied, and the simulator serves its first block again
    // for a new search.
    EXPECT_EQ(3u, Records());
}

TEST_F(ViewFormTest, ABlockLongerThan1024BytesIsReadWhole) {
    // 200 records of 10 bytes: 2000 bytes in one reply.
    sim->SetLogBlocks({Block(0, 200)});
    Open();
    viewer->ReadNextBtn->click();
    EXPECT_EQ(200u, Records());
    // A record split at an inner buffer boundary would leave a line about undecoded bytes, so its
    // absence shows that the reply was decoded in one run.
    EXPECT_EQ(std::string::npos, Memo().find("не декодировано"));
}

TEST_F(ViewFormTest, ARecordCutShortAtTheEndOfABlockIsReported) {
    WireBytes block = Block(1, 2);
    // Two records are 20 bytes; without the last 3 there are 17. The first record takes 10, and
    // the 7 that remain are the number reported below.
    block.resize(block.size() - 3);
    sim->SetLogBlocks({block});
    Open();
    viewer->ReadNextBtn->click();
    EXPECT_EQ(1u, Records());
    EXPECT_NE(std::string::npos, Memo().find("не декодировано байт: 7"));
}

TEST_F(ViewFormTest, ReadsToTheEnd) {
    sim->SetLogBlocks({Block(1, 3), Block(4, 3), Block(7, 3)});
    Open();
    viewer->ReadToEndBtn->click();
    // click() returns only when the read to the end is over, so the results can be checked at once
    // without waiting.
    EXPECT_FALSE(viewer->ReadingToEnd());
    EXPECT_EQ(9u, Records());
    // Three blocks and the empty one after them.
    EXPECT_EQ(4, LogReads());
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadToEndBtn->isEnabled());
    EXPECT_TRUE(viewer->BitBtn1->isEnabled());
    EXPECT_TRUE(viewer->BitBtn4->isEnabled());
    EXPECT_EQ("Новый поиск...", viewer->NewSearchBtn->text().toStdString());
}

TEST_F(ViewFormTest, ReadToTheEndStopsOnEscAfterTheBlockInHand) {
    std::vector<WireBytes> blocks;
    for (int i = 0; i < 30; ++i) {
        blocks.push_back(Block(i, 1));
    }
    sim->SetLogBlocks(blocks);
    Open();
    bool disabledMeanwhile = false;
    // Queued before the click, the timer fires while the read inside click() lets events through.
    // That is the only moment at which the buttons' state during reading can be seen and Esc can
    // be pressed.
    QTimer::singleShot(0, viewer.get(), [&] {
        disabledMeanwhile = viewer->ReadingToEnd() && !viewer->ReadToEndBtn->isEnabled() &&
                            !viewer->ReadNextBtn->isEnabled() && !viewer->BitBtn1->isEnabled() &&
                            viewer->NewSearchBtn->text() == "Отменить";
        QTest::keyClick(viewer.get(), Qt::Key_Escape);
    });
    viewer->ReadToEndBtn->click();
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_FALSE(viewer->ReadingToEnd());
    EXPECT_LT(Records(), 30u);
    // At least one record and fewer than 30: Esc does not throw away the block being read, but it
    // keeps the remaining ones from being asked for.
    EXPECT_GE(Records(), 1u);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->Connected());
    // The rest can still be read.
    EXPECT_TRUE(viewer->ReadToEndBtn->isEnabled());
    viewer->ReadToEndBtn->click();
    // The second read goes on where the first stopped. A block read twice or lost at the
    // interruption would make the total differ from 30.
    EXPECT_EQ(30u, Records());
}

TEST_F(ViewFormTest, ClosingDuringAReadToTheEndWaitsThenCloses) {
    std::vector<WireBytes> blocks(30, Block(1, 1));
    sim->SetLogBlocks(blocks);
    Open();
    // The close request arrives in the middle of the read, which is still running further up the
    // call stack. The viewer must stay alive until that read has returned.
    QTimer::singleShot(0, viewer.get(), [&] { viewer->close(); });
    viewer->ReadToEndBtn->click();
    // The viewer is only hidden by closing, not destroyed, so its text can still be counted.
    EXPECT_LT(Records(), 30u);
    // The closing may still be waiting in the event queue when click() returns, so events are
    // processed until the window is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isVisible(); }, 5000));
    EXPECT_FALSE(viewer->Connected());
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
}

TEST_F(ViewFormTest, AReadFailingMidwayLeavesTheViewerWithoutATerminal) {
    sim->SetLogBlocks({Block(1, 2), Block(3, 2)});
    Open();
    viewer->ReadNextBtn->click();
    // Queued after the first block has been read, so that it hits the next request and not the
    // opening or the first read. The dialog shows the code in decimal: 0x1234 is 4660.
    sim->QueueFault({TerminalSimulator::Fault::Status, 14, 0x1234});
    viewer->ReadToEndBtn->click();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("Терминал не подключен!")) << errors[0];
    EXPECT_NE(std::string::npos, errors[0].find("[Код ошибки: 4660]")) << errors[0];
    EXPECT_FALSE(viewer->Connected());
    EXPECT_FALSE(viewer->NewSearchBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadToEndBtn->isEnabled());
    EXPECT_TRUE(viewer->BitBtn1->isEnabled());
    EXPECT_EQ(2u, Records());  // what was read stays
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
}

TEST_F(ViewFormTest, TheEventFilterAndPeriodReachTheTerminal) {
    sim->SetLogBlocks({Block(1, 1), Block(2, 1)});
    Open();
    viewer->EventFilterCheck->click();
    viewer->EventFilterList->item(0)->setCheckState(Qt::Checked);
    viewer->EventFilterList->item(9)->setCheckState(Qt::Checked);
    // Item numbers are the event numbers here. Event n has its bit in byte n / 8 of the mask,
    // counted from the highest bit: for 13 that is byte 1 and 0x80 >> 5 = 0x04.
    viewer->EventFilterList->item(13)->setCheckState(Qt::Checked);
    viewer->DateTimePicker1->setDate(QDate(2026, 12, 1));
    viewer->DateTimePicker3->setTime(QTime(8, 30, 0));
    viewer->DateTimePicker2->setDate(QDate(2026, 12, 31));
    viewer->ReadNextBtn->click();
    const WireBytes start = sim->LastLogStart();
    // One leading byte, 32 bytes of mask, the start and the end of the period in four bytes each,
    // lowest first, and one closing byte: 1 + 32 + 4 + 4 + 1 = 42.
    ASSERT_EQ(42u, start.size());
    EXPECT_EQ(0x00, start[0]);
    WireBytes mask(32, 0);
    mask[0] = 0x80;         // event 0
    mask[1] = 0x40 | 0x04;  // events 9 and 13
    EXPECT_EQ(mask, WireBytes(start.begin() + 1, start.begin() + 33));
    // Date and time are passed as decimal digits, so 08:30:00 is 83000, without a leading zero
    // that would make the literal octal.
    EXPECT_EQ(SecondsSince1990(20261201, 83000), GetU32LE(start.data() + 33));
    // The end time was not touched, so the last second of the day, the picker's initial value, is
    // what goes out.
    EXPECT_EQ(SecondsSince1990(20261231, 235959), GetU32LE(start.data() + 37));
    EXPECT_EQ(0x01, start[41]);
    // The next block asks with the same mask.
    viewer->ReadNextBtn->click();
    const auto log = sim->Log();
    ASSERT_FALSE(log.empty());
    // A request for a further block has a leading 1 where the first has 0, and then the mask only.
    // The period is not sent again.
    ASSERT_EQ(33u, log.back().payload.size());
    EXPECT_EQ(0x01, log.back().payload[0]);
    EXPECT_EQ(mask, WireBytes(log.back().payload.begin() + 1, log.back().payload.end()));
    // The pickers show the period searched.
    EXPECT_EQ(QDate(2026, 12, 1), viewer->DateTimePicker1->date());
}

TEST_F(ViewFormTest, AStartAfterTheEndIsRefusedBeforeAnythingIsSent) {
    Open();
    viewer->DateTimePicker1->setDate(QDate(2026, 12, 2));
    viewer->DateTimePicker2->setDate(QDate(2026, 12, 1));
    // The message is raised inside the click, so its answer must be waiting before it.
    f.ui.AnswerMessage(TDialogResult::Ok);
    viewer->ReadNextBtn->click();
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Начальная дата позже конечной.", messages[0].text);
    EXPECT_EQ(0, LogReads());
    // The viewer stays in the editing state with reading enabled, so the user can correct the
    // dates and try again.
    EXPECT_TRUE(viewer->Editing());
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
}

// Shown whole or in the smallest pieces, the sample log is the golden text, and saved so.
class ViewFormFileTest : public ViewFormTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ViewFormFileTest, ALogFileIsDecodedAndSavedAsTheGolden) {
    // Has to come before Open(), which hands the limits to the viewer.
    limits.pieceBytes = GetParam();
    Open();
    int inserts = 0;
    // The signal gives the position, the characters removed and the characters added. Counting
    // only changes that add more than one character leaves out the clearing of the memo.
    QObject::connect(viewer->Memo1->document(), &QTextDocument::contentsChange,
                     [&](int, int, int added) { inserts += added > 1 ? 1 : 0; });
    const std::string saved = f.dir.File("Журнал.txt");
    // The answers are used in the order they are queued: the first for the open dialog, the second
    // for the save dialog.
    f.ui.ChooseFile(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D").ChooseFile(saved);
    viewer->OpenBinaryLogBtn->click();
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadToEndBtn->isEnabled());
    // The header line and each piece of records went in on their own (the memo's clearing
    // counts one character).
    EXPECT_EQ(GetParam() == 1 ? 3 : 2, inserts);
    viewer->BitBtn4->click();
    const auto dialogs = f.ui.CallsOf(TCall::SaveDialog);
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ("Logfile.txt", dialogs[0].dialog.fileName);
    const std::string golden = ReadFile(PROJECT_SOURCE_DIR "/editor/tests/data/EVENTLOG.txt");
    EXPECT_EQ(golden, viewer->LogText());
    // Compared in bytes, so the saved file must keep the "\r\n" line ends that the memo itself
    // does not show.
    EXPECT_EQ(golden, ReadFile(saved));
    EXPECT_EQ(WithoutCr(golden), Shown());
    EXPECT_EQ(WithoutCr(golden), Copied());
}

// Test names within a suite must differ, so this relies on the default piece size not being 1.
INSTANTIATE_TEST_SUITE_P(Pieces, ViewFormFileTest,
                         ::testing::Values(TLogTextLimits{}.pieceBytes, size_t{1}),
                         [](const auto& info) { return info.param == 1 ? "Smallest" : "Whole"; });

TEST_F(ViewFormTest, TheTerminalsBlocksShowAsTheirWholeText) {
    // The sample's records in one block of more than two pieces, then smaller blocks, one of
    // them ending in a record cut short.
    limits.pieceBytes = 1;
    const WireBytes records = SampleRecords();
    WireBytes cut = Block(4, 2);
    // Leaves 17 of 20 bytes, so this block ends with 7 undecoded bytes while another block still
    // follows it. The line about them has to appear between the two blocks and not at the end of
    // the text.
    cut.resize(cut.size() - 3);
    const std::vector<WireBytes> blocks = {records + records, Block(1, 3), cut, Block(6, 1)};
    sim->SetLogBlocks(blocks);
    Open();
    viewer->ReadToEndBtn->click();
    EXPECT_EQ(5, LogReads());
    const std::string whole = WholeText(blocks);
    // Makes sure the expected text has the line at all; without it the comparisons below would say
    // nothing about a record cut short.
    ASSERT_NE(std::string::npos, whole.find("не декодировано байт: 7"));
    EXPECT_EQ(whole, viewer->LogText());
    EXPECT_EQ(WithoutCr(whole), Shown());
    EXPECT_EQ(WithoutCr(whole), Copied());
    // Block by block with "Далее..." the same.
    viewer->NewSearchBtn->click();
    // Four clicks bring the blocks; the fifth gets the empty one and disables the button.
    for (int i = 0; i < 5; ++i) {
        viewer->ReadNextBtn->click();
    }
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_EQ(whole, viewer->LogText());
    EXPECT_EQ(WithoutCr(whole), Shown());
}

TEST_F(ViewFormTest, ReadingStopsAtTheTextsCap) {
    // A terminal with far more than the cap: the read to the end stops at it.
    limits.text = 2000;
    sim->SetLogBlocks(std::vector<WireBytes>(100, Block(1, 3)));
    Open();
    viewer->ReadToEndBtn->click();
    const std::string entry = WholeText({Block(1, 1)});
    // Whole entries that fit into 2000 bytes, the remainder dropped. This counts on the entries of
    // records 1 to 3 all having the same length.
    const size_t shown = 2000 / entry.size();
    EXPECT_EQ(shown, Records());
    // Blocks of three records: the read ends with the block the cap fell in.
    EXPECT_EQ(static_cast<int>(shown / 3 + 1), LogReads());
    const std::string capLine = LogTextFullLine(2000, shown);
    // The cap is given in whole MiB, so 2000 bytes show as 0.
    EXPECT_EQ("Текст журнала больше 0 МиБ, остальные записи не показаны. Показано записей: " +
                  std::to_string(shown) + "\r\n",
              capLine);
    // The size is unsigned: with a text shorter than the line, the subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(viewer->LogText().size(), capLine.size());
    EXPECT_EQ(capLine, viewer->LogText().substr(viewer->LogText().size() - capLine.size()));
    EXPECT_EQ(WithoutCr(viewer->LogText()), Shown());
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
    EXPECT_FALSE(viewer->ReadToEndBtn->isEnabled());
    EXPECT_TRUE(viewer->Connected());
    // What is saved is what is shown, the cap line with it.
    const std::string saved = f.dir.File("Logfile.txt");
    f.ui.ChooseFile(saved);
    viewer->BitBtn4->click();
    EXPECT_EQ(viewer->LogText(), ReadFile(saved));
    // A new search starts with the whole room; "Далее..." stops at the cap as well.
    viewer->NewSearchBtn->click();
    int reads = 0;
    // The limit of 100 ends the loop if the button never gets disabled. Clicks are counted because
    // LogReads() still includes the requests of the first search.
    while (viewer->ReadNextBtn->isEnabled() && reads < 100) {
        viewer->ReadNextBtn->click();
        ++reads;
    }
    EXPECT_EQ(static_cast<int>(shown / 3 + 1), reads);
    EXPECT_EQ(shown, Records());
    EXPECT_EQ(capLine, viewer->LogText().substr(viewer->LogText().size() - capLine.size()));
}

TEST_F(ViewFormTest, ALogFileStopsAtTheTextsCap) {
    limits.text = 600;
    Open();
    f.ui.ChooseFile(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D");
    viewer->OpenBinaryLogBtn->click();
    const std::string golden = ReadFile(PROJECT_SOURCE_DIR "/editor/tests/data/EVENTLOG.txt");
    const std::string& text = viewer->LogText();
    const size_t capAt = text.find("Текст журнала больше");
    ASSERT_NE(std::string::npos, capAt) << text;
    // The cap applies to the entries; the line that reports it comes after them and may go past
    // the limit.
    EXPECT_LE(capAt, 600u);
    // The entries shown are the golden's first ones, whole.
    EXPECT_EQ(golden.substr(0, capAt), text.substr(0, capAt));
    // An entry ends with an empty line, so finding one right before the cap line shows that the
    // last entry was not cut.
    EXPECT_EQ("\r\n\r\n", text.substr(capAt - 4, 4));
    EXPECT_EQ(WithoutCr(text), Shown());
}

TEST_F(ViewFormTest, AFailedSaveIsShownAndLeavesWhatWasThere) {
    Open();
    // A directory where the file should go: no user, root included, can write it.
    const std::string saved = f.dir.File("Logfile.txt");
    std::filesystem::create_directory(saved);
    // The file inside makes the directory non-empty, so it cannot be replaced by a rename, and it
    // shows afterwards whether the contents were touched.
    f.dir.Write("Logfile.txt/old", "old");
    f.ui.ChooseFile(PROJECT_SOURCE_DIR "/samples/EVENTLOG.D").ChooseFile(saved);
    f.ui.AnswerMessage(TDialogResult::Ok);
    viewer->OpenBinaryLogBtn->click();
    viewer->BitBtn4->click();
    const auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].text.find("Ошибка записи файла '" + saved + "'")) << messages[0].text;
    EXPECT_TRUE(std::filesystem::is_directory(saved));
    EXPECT_EQ("old", ReadFile(saved + "/old"));
    // No temporary file is left beside it.
    int beside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.Path())) {
        beside += entry.path().filename().string().find("Logfile") != std::string::npos ? 1 : 0;
    }
    // The one match is the directory itself. The iterator does not go into subdirectories.
    EXPECT_EQ(1, beside);
}

TEST_F(ViewFormTest, LogFilesEmptyTooLargeOrEncrypted) {
    Open();
    sim->SetLogBlocks({Block(1, 1)});
    viewer->ReadNextBtn->click();
    // Text read from the terminal, with the search still open. The refused and empty files below
    // must leave both as they are.
    const std::string before = Memo();
    // An empty file changes nothing.
    f.dir.Write("empty.D", "");
    f.ui.ChooseFile(f.dir.File("empty.D"));
    viewer->OpenBinaryLogBtn->click();
    EXPECT_EQ(before, Memo());
    EXPECT_TRUE(viewer->ReadNextBtn->isEnabled());
    // A cancelled dialog neither.
    f.ui.CancelFileDialog();
    viewer->OpenBinaryLogBtn->click();
    EXPECT_EQ(before, Memo());
    // A file above 64 MiB is refused with a message.
    const std::string large = f.dir.File("large.D");
    // The comma expression first creates the file by opening and closing a stream, then yields its
    // path, as resize_file needs an existing file. The size is one byte above the limit, the
    // smallest that is refused, and no data has to be written for it.
    std::filesystem::resize_file((std::ofstream(large, std::ios::binary).close(), large),
                                 kMaxLogFileSize + 1);
    f.ui.ChooseFile(large).AnswerMessage(TDialogResult::Ok);
    viewer->OpenBinaryLogBtn->click();
    auto messages = f.ui.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].text.find("64 МиБ")) << messages[0].text;
    EXPECT_EQ(before, Memo());
    // A header longer than 256 bytes: only the refusal.
    f.dir.Write("crypted.D", std::string(300, 'x'));
    f.ui.ChooseFile(f.dir.File("crypted.D"));
    viewer->OpenBinaryLogBtn->click();
    EXPECT_EQ(0u, Memo().find("Некорректный формат файла."));
    // Unlike the cases above, this refusal replaces the memo's text and ends the search, so
    // reading on is no longer possible.
    EXPECT_FALSE(viewer->ReadNextBtn->isEnabled());
}

TEST_F(ViewFormTest, F8OpensTheViewerOverTheResource) {
    std::string caption;
    bool connected = false;
    // Stands in for the modal run of the viewer. The caption and the connection are copied out
    // here because the viewer is only certain to exist during this call.
    ShowViewForm = [&](TViewForm& shown) {
        shown.show();
        connected = QTest::qWaitFor([&] { return shown.Connected(); }, 10000);
        caption = shown.windowTitle().toStdString();
        shown.close();
    };
    QTest::keyClick(f.window.get(), Qt::Key_F8);
    // Puts the modal hook back, as the one above refers to local variables of this test.
    ShowViewForm = [](TViewForm& shown) { shown.exec(); };
    EXPECT_EQ("Журнал событий", caption);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
    EXPECT_EQ(0, SuppressMessagePump);  // as it stood before the viewer
}

TEST_F(ViewFormTest, Screenshot) {
    // The sample log's records as the terminal's first block.
    sim->SetLogBlocks({SampleRecords()});
    Open();
    viewer->EventFilterCheck->click();
    viewer->EventFilterList->item(2)->setCheckState(Qt::Checked);
    viewer->ReadNextBtn->click();
    viewer->resize(1000, 600);
    // Lets the new size be laid out and painted before the picture is taken.
    QTest::qWait(20);
    EXPECT_NE(std::string::npos, Memo().find("Недостаточно средств"));
    EXPECT_EQ(1000, SaveScreenshot(viewer.get(), "view_form.png").width());
}

// Every character of the paragraph lies within the memo's viewport: nothing of it is cut at an
// edge or hidden below.
testing::AssertionResult WhollyShown(QPlainTextEdit* memo, const QTextBlock& block) {
    const QRect viewport = memo->viewport()->rect();
    QTextCursor cursor(block);
    // A block's length includes its paragraph separator, so the last position checked is the caret
    // after the last character, and an empty paragraph still gets one check.
    for (int at = block.position(); at < block.position() + block.length(); ++at) {
        cursor.setPosition(at);
        const QRect caret = memo->cursorRect(cursor);
        // The caret's rectangle is in viewport coordinates and has to lie inside entirely, so a
        // line showing only its upper half counts as hidden.
        if (!viewport.contains(caret)) {
            return testing::AssertionFailure()
                   << "character " << at - block.position() << " at " << caret.x() << ","
                   << caret.y() << " outside " << viewport.width() << "x" << viewport.height();
        }
    }
    return testing::AssertionSuccess() << block.lineCount() << " lines";
}

TEST_F(ViewFormTest, TheViewersOwnMessagesShowWhole) {
    Open();
    f.dir.Write("crypted.D", std::string(300, 'x'));
    f.ui.ChooseFile(f.dir.File("crypted.D"));
    viewer->OpenBinaryLogBtn->click();
    SaveScreenshot(viewer.get(), "view_form_refusal.png");
    const QTextBlock refusal = viewer->Memo1->document()->firstBlock();
    ASSERT_EQ(0, refusal.text().indexOf("Некорректный формат файла."));
    ASSERT_TRUE(refusal.text().endsWith("из NALO-репозитория."));
    // Wider than the memo: it wraps.
    EXPECT_GT(QFontMetrics(viewer->Memo1->font()).horizontalAdvance(refusal.text()),
              viewer->Memo1->viewport()->width());
    EXPECT_TRUE(WhollyShown(viewer->Memo1, refusal));
    // No horizontal scroll range is left, so wrapping alone makes the whole line visible.
    EXPECT_EQ(0, viewer->Memo1->horizontalScrollBar()->maximum());
    // The line at the cap of a long text, scrolled to, as the memo is after reading.
    viewer.reset();
    limits.text = 20000;
    sim->SetLogBlocks(std::vector<WireBytes>(100, Block(1, 3)));
    Open();
    viewer->ReadToEndBtn->click();
    ASSERT_TRUE(viewer->LogText().ends_with(LogTextFullLine(20000, Records())));
    SaveScreenshot(viewer.get(), "view_form_cap.png");
    const QTextBlock cap = viewer->Memo1->document()->find("остальные записи не показаны").block();
    // A search without a match gives a null cursor, whose block is not valid.
    ASSERT_TRUE(cap.isValid());
    EXPECT_TRUE(WhollyShown(viewer->Memo1, cap));
}

TEST(ViewLogAction, WithoutTheResourceFileSaysSo) {
    TWindowFixture f(TAppDirectoryFiles{.resource = false});
    f.Start();
    bool shown = false;
    ShowViewForm = [&](TViewForm&) { shown = true; };
    EXPECT_FALSE(f.window->Action(TActionId::ViewLog)->isEnabled());
    // Runs the action directly, past its disabled state, as a second way in. Neither the viewer
    // nor a message may appear.
    f.window->RunAction(TActionId::ViewLog);
    ShowViewForm = [](TViewForm& viewer) { viewer.exec(); };
    EXPECT_FALSE(shown);
    EXPECT_TRUE(f.ui.Calls().empty());
    try {
        RequireLogResource(f.Form().ResourceBytes, f.Form().ResourcePath);
        // Reached only if nothing was thrown; without it a missing exception would go unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const EPlainException& error) {
        EXPECT_EQ("Не загружен файл ресурсов:\n" + f.Form().ResourcePath, error.what());
        EXPECT_EQ(0, error.HelpContext());
    }
}

}  // namespace
