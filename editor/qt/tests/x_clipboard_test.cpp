// The editor on a real X server (Xvfb, started on a free display for this test and stopped with
// it): "TLV Data" goes through the X clipboard to and from xclip as the other program, and past
// an owner that holds back the formats it lists.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/xvfb_server.h"
#include "editor/qt/tree_model.h"
#include "editor/tests/support/editing_description.h"

namespace {

constexpr int kWaitMs = 10000;

// Another program that owns the clipboard on its own connection and thread, lists silent
// formats and then text/html, delivers text/html at once and never answers for the others.
class TStubbornOwner {
  public:
    TStubbornOwner(const std::string& display, int silent)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        std::vector<std::string> names = {"CLIPBOARD", "TARGETS"};
        for (int i = 0; i < silent; ++i) {
            names.push_back("application/x-silent-" + std::to_string(i));
        }
        names.push_back("text/html");
        for (const std::string& name : names) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection_,
                xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
                nullptr);
            atoms_.push_back(reply != nullptr ? reply->atom : 0);
            std::free(reply);
        }
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(connection_, window_, atoms_[0], XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atoms_[0]), nullptr);
        owns_ = owner != nullptr && owner->owner == window_;
        std::free(owner);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TStubbornOwner() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        xcb_disconnect(connection_);
    }
    bool Owns() const { return owns_; }

  private:
    void Serve() {
        while (!stop_) {
            pollfd watch{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&watch, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
                    Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                }
                std::free(event);
            }
        }
    }
    void Answer(const xcb_selection_request_event_t& request) {
        static const char kHtml[] = "<b>kept</b>";
        if (request.target == atoms_[1]) {
            const std::vector<xcb_atom_t> offered(atoms_.begin() + 1, atoms_.end());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor,
                                request.property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(offered.size()), offered.data());
        } else if (request.target == atoms_.back()) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor,
                                request.property, request.target, 8, sizeof kHtml - 1, kHtml);
        } else {
            return;  // kept back for ever
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    std::vector<xcb_atom_t> atoms_;
    bool owns_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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
        changed_ =
            std::make_unique<QSignalSpy>(QApplication::clipboard(), &QClipboard::dataChanged);
        WriteBytes(f.dir.File("korvel.tli"), EditingDescription());
        WriteBytes(f.dir.File("edit.tlv"), EditingParameters());
        f.Start();
        f.Form().OpenDocumentFile(f.dir.File("edit.tlv"), TMergeMode::Replace);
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
    // Once the X server's notice of the new owner was seen too: it brings the time that a copy
    // takes the clipboard back with (a real key press carries a newer time anyway).
    bool OnClipboard(const char* format) {
        return QTest::qWaitFor(
            [&] {
                const QMimeData* data = QApplication::clipboard()->mimeData();
                return changed_->count() > 0 && data != nullptr && data->hasFormat(format);
            },
            kWaitMs);
    }

    TWindowFixture f;
    std::vector<QProcess*> processes_;
    std::unique_ptr<QSignalSpy> changed_;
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
    f.Form().SaveDocumentStream(saved, TSelection::Document);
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

// A format larger than one request comes in pieces (INCR), and is kept whole.
TEST_F(XClipboard, ALargeFormatOfTheOtherProgramStaysWhole) {
    const std::string file = f.dir.File("large.html");
    std::string text;
    for (int i = 0; text.size() < (3u << 20); ++i) {
        text += "<p>" + std::to_string(i) + "</p>\n";
    }
    std::ofstream(file, std::ios::binary) << text;
    Xclip({"-t", "text/html", "-i", "-quiet"}, QString::fromStdString(file));
    ASSERT_TRUE(OnClipboard("text/html"));
    f.window->vstTagTree->setCurrentIndex(static_cast<TTreeModel*>(f.window->vstTagTree->model())
                                              ->IndexOf(f.Form().vstTagTree.GetFirst()));
    f.window->UpdateActions();
    f.window->Action(TActionId::ClipCopy)->trigger();
    ASSERT_TRUE(QApplication::clipboard()->ownsClipboard());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("TLV Data"));
    EXPECT_TRUE(text == Output(Xclip({"-o", "-t", "text/html"})).toStdString());
}

// An owner that lists 40 formats and answers none of them held the copy five seconds for each.
// The other formats now share one short wait: the copy returns within a second with "TLV Data"
// on the clipboard, beside the one format that came (though listed last), the rest left off.
TEST_F(XClipboard, CopyDoesNotWaitForFormatsAnOwnerKeepsBack) {
    TStubbornOwner owner(server->Display(), 40);
    ASSERT_TRUE(owner.Owns());
    ASSERT_TRUE(OnClipboard("text/html"));
    TTreeNode* cards = f.Form().vstTagTree.GetFirst()->NextSibling();
    f.window->vstTagTree->setCurrentIndex(
        static_cast<TTreeModel*>(f.window->vstTagTree->model())->IndexOf(cards));
    f.window->UpdateActions();
    QElapsedTimer copy;
    copy.start();
    f.window->Action(TActionId::ClipCopy)->trigger();
    EXPECT_LT(copy.elapsed(), 1000);
    const QByteArray copied = Output(Xclip({"-o", "-t", "TLV Data"}));
    EXPECT_EQ(ToHex(Cat({Card(), Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))})),
              ToHex(TBytes(copied.begin(), copied.end())));
    EXPECT_EQ("<b>kept</b>", Output(Xclip({"-o", "-t", "text/html"})).toStdString());
    EXPECT_EQ(std::string::npos,
              Output(Xclip({"-o", "-t", "TARGETS"})).toStdString().find("application/x-silent"));
}

}  // namespace
