// The editor on a real X server (Xvfb, started on a free display for this test and stopped with
// it): "TLV Data" goes through the X clipboard to and from xclip as the other program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <fstream>
#include <memory>

#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/xvfb_server.h"
#include "editor/qt/tree_model.h"
#include "editor/tests/support/editing_description.h"

namespace {

constexpr int kWaitMs = 10000;

// Stopped when the process ends; the application, kept to the end as well, does not touch the
// display after the tests.
std::unique_ptr<TXvfbServer> server;

class XClipboard : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!server) {
            server = std::make_unique<TXvfbServer>();
        }
        if (!server->Display().empty()) {
            setenv("DISPLAY", server->Display().c_str(), 1);
            TestPlatform = "xcb";
            TestApplication();
        }
    }

    void SetUp() override {
        ASSERT_FALSE(server->Display().empty()) << server->Error();
        ASSERT_EQ("xcb", QGuiApplication::platformName());
        WriteBytes(f.dir.File("korvel.tli"), EditingDescription());
        WriteBytes(f.dir.File("edit.tlv"), EditingParameters());
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("edit.tlv"), 0);
    }

    void TearDown() override {
        for (QProcess* process : processes_) {
            process->kill();
            process->waitForFinished(kWaitMs);
            delete process;
        }
    }

    // xclip with the arguments on the clipboard selection; stdin from the file when one is given.
    QProcess* Xclip(const QStringList& arguments, const QString& input = {}) {
        auto* process = new QProcess;
        processes_.push_back(process);
        if (!input.isEmpty()) {
            process->setStandardInputFile(input);
        }
        process->start("xclip", QStringList{"-selection", "clipboard"} + arguments);
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        return process;
    }
    // Waits for the process with the event loop running, so that this program serves the
    // selection it owns.
    QByteArray Output(QProcess* process) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, kWaitMs));
        EXPECT_EQ(0, process->exitCode()) << process->readAllStandardError().toStdString();
        return process->readAllStandardOutput();
    }
    bool OnClipboard(const char* format) {
        return QTest::qWaitFor(
            [&] {
                const QMimeData* data = QApplication::clipboard()->mimeData();
                return data != nullptr && data->hasFormat(format);
            },
            kWaitMs);
    }

    TWindowFixture f;
    std::vector<QProcess*> processes_;
};

TEST_F(XClipboard, BytesPutByXclipArePasted) {
    const std::string file = f.dir.File("clip.bin");
    WriteBytes(file, Key(3, HexBytes("EEFF")));
    // In the foreground, xclip serves the selection until it is killed.
    Xclip({"-t", "TLV Data", "-i", "-quiet"}, QString::fromStdString(file));
    ASSERT_TRUE(OnClipboard("TLV Data"));
    // The window learns of the new owner from the X server's notice.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            f.window->UpdateActions();
            return f.window->Action(TActionId::ClipPaste)->isEnabled();
        },
        kWaitMs));
    f.window->Action(TActionId::ClipPaste)->trigger();
    MemoryStream saved;
    f.Form().SaveDocumentStream(saved, 0);
    EXPECT_EQ(ToHex(Cat({Tlv(0xDF8101, Oem("Касса")), Tlv(0xDF8102, U16(30)), Tlv(0xDF8103, U8(5)),
                         Card(), Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4")),
                         Key(3, HexBytes("EEFF"))})),
              ToHex(saved.Bytes()));
    EXPECT_TRUE(f.Form().DocumentModified);
}

TEST_F(XClipboard, BytesCopiedReadBackWithXclipAndOtherFormatsStay) {
    const std::string file = f.dir.File("text.txt");
    std::ofstream(file) << "other program";
    Xclip({"-t", "UTF8_STRING", "-i", "-quiet"}, QString::fromStdString(file));
    ASSERT_TRUE(OnClipboard("text/plain"));
    // The cards group: its items go without the group's own tag.
    TTreeNode* cards = f.Form().vstTagTree.GetFirst()->NextSibling();
    f.window->vstTagTree->setCurrentIndex(
        static_cast<TTreeModel*>(f.window->vstTagTree->model())->IndexOf(cards));
    f.window->UpdateActions();
    f.window->Action(TActionId::ClipCopy)->trigger();
    const QByteArray copied = Output(Xclip({"-o", "-t", "TLV Data"}));
    EXPECT_EQ(ToHex(Cat({Card(), Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))})),
              ToHex(TBytes(copied.begin(), copied.end())));
    EXPECT_EQ("other program", Output(Xclip({"-o", "-t", "UTF8_STRING"})).toStdString());
}

}  // namespace
