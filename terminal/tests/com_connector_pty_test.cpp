// The connector on a real pseudo-terminal: the test holds the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "terminal/com_connector.h"
#include "terminal/platform/com_port_path.h"
#include "terminal/terminal_link_error.h"

namespace {

// Gives each test a fresh pseudo-terminal. The connector finds its slave side through the COM42
// variable, while the test plays the device on master_.
class ComConnectorOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[128] = {};
        // openpty() also opens the slave. Keeping slave_ open lets the tests inspect line settings
        // and stops the terminal from hanging up when the connector closes.
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        setenv("COM42", name, 1);
        path_ = name;
        // Sets the line parameters but does not open the port; each test does that itself.
        connector_.Configure(42, 115200, false);
    }
    void TearDown() override {
        connector_.Close();
        unsetenv("COM42");
        close(slave_);
        close(master_);
    }
    // Returns once the slave side has input, so a read that follows does not race with the
    // terminal's delivery.
    void FromDevice(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pollfd arrived{slave_, POLLIN, 0};  // the bytes have reached the port's input queue
        ASSERT_EQ(poll(&arrived, 1, 2000), 1);
    }
    // Reads what the port sent until `count` bytes came or two seconds passed: the pty hands
    // written bytes to the master side asynchronously, later still on a loaded machine.
    std::string ToDevice(size_t count) {
        std::string got;
        for (int i = 0; i < 40 && got.size() < count; ++i) {
            pollfd sent{master_, POLLIN, 0};
            // An empty 50 ms wait uses up one of the 40 rounds, which gives the limit of two
            // seconds.
            if (poll(&sent, 1, 50) != 1) {
                continue;
            }
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    TComConnector connector_;
};

// COM n is the device that the variable COMn names when it is set and not empty, else
// /dev/ttyS<n-1>; port 0 names none without its variable. The agent's test of its own
// ComPortPath holds these rows too: the two programs map ports by one rule.
struct PortCase {
    unsigned port;
    const char* variable = nullptr;  // COMn's value; null: not set
    const char* path;
};
constexpr PortCase kPortCases[] = {
    {.port = 1, .path = "/dev/ttyS0"},
    {.port = 12, .path = "/dev/ttyS11"},
    {.port = 3, .variable = "/dev/ttyUSB0", .path = "/dev/ttyUSB0"},
    {.port = 3, .variable = "", .path = "/dev/ttyS2"},
    {.port = 0, .path = ""},
    {.port = 0, .variable = "/dev/ttyUSB1", .path = "/dev/ttyUSB1"},
    {.port = 255, .path = "/dev/ttyS254"},
    {.port = 255, .variable = "/tmp/term", .path = "/tmp/term"},
};

TEST(ComPortPath, TheVariableFirstThenTheSerialDeviceBelowTheNumber) {
    for (const PortCase& c : kPortCases) {
        const std::string variable = "COM" + std::to_string(c.port);
        SCOPED_TRACE(variable + "=" + (c.variable ? c.variable : "(not set)"));
        if (c.variable) {
            setenv(variable.c_str(), c.variable, 1);
        } else {
            unsetenv(variable.c_str());
        }
        EXPECT_EQ(c.path, ComPortPath(static_cast<uint8_t>(c.port)));
        unsetenv(variable.c_str());
    }
}

TEST(ComConnectorOpen, MissingPortAndPortZeroRaiseTheOpenMessage) {
    for (uint8_t port : {uint8_t{0}, uint8_t{250}}) {
        setenv("COM250", "/nonexistent/tty", 1);
        TComConnector connector;
        connector.Configure(port, 9600, false);
        try {
            connector.Open();
            ADD_FAILURE() << "port " << int(port) << " opened";
        } catch (const ETerminalLinkError& e) {
            EXPECT_STREQ(e.what(),
                         "Ошибка открытия порта.\n\nНеверный номер порта или порт занят другой "
                         "программой.");
        }
        EXPECT_EQ(connector.GetState(), TComConnector::kStateClosed);
        unsetenv("COM250");
    }
}

TEST(ComConnectorOpen, ANonTerminalIsNotAPort) {
    setenv("COM251", "/dev/null", 1);
    TComConnector connector;
    connector.Configure(251, 9600, false);
    EXPECT_THROW(connector.Open(), ETerminalLinkError);
    unsetenv("COM251");
}

TEST_F(ComConnectorOnPty, OpenSetsTheLineSpeedAndRawMode) {
    connector_.Open();
    termios settings{};
    // Line settings belong to the terminal and not to a descriptor, so slave_ shows what the
    // connector set through its own.
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B115200));
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(ComConnectorOnPty, SevenBitsEvenParityFallsBackOnAPseudoTerminal) {
    connector_.Configure(42, 9600, true);
    connector_.Open();  // a pty carries no framing: accepted at 8 bits
    EXPECT_EQ(connector_.GetState(), TComConnector::kStateOpen);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

TEST_F(ComConnectorOnPty, SecondOpenKeepsThePortAndDiscardsInput) {
    connector_.Open();
    // These bytes are already waiting in the input queue when the second Open() runs, so the
    // failed read proves that they were discarded.
    FromDevice("stale");
    connector_.Open();
    uint8_t byte = 0;
    EXPECT_FALSE(connector_.ReadByte(byte));
    FromDevice("x");
    ASSERT_TRUE(connector_.ReadByte(byte));
    EXPECT_EQ(byte, 'x');
}

TEST_F(ComConnectorOnPty, APortHeldByAnotherProgramDoesNotOpen) {
    connector_.Open();
    TComConnector second;
    second.Configure(42, 9600, false);
    EXPECT_THROW(second.Open(), ETerminalLinkError);
    int exclusive = 0;
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);  // the failed open left the holder's exclusive mode alone
    connector_.Close();
    second.Open();
    EXPECT_EQ(second.GetState(), TComConnector::kStateOpen);
}

TEST_F(ComConnectorOnPty, WritesReachTheDevice) {
    connector_.Open();
    const uint8_t bytes[] = {0x02, 0x41, 0x03, 0x03};
    connector_.Write(bytes, 4);
    EXPECT_EQ(ToDevice(4), std::string("\x02\x41\x03\x03", 4));
}

TEST_F(ComConnectorOnPty, FrameEndsAtTerminatorAndKeepsTheRest) {
    connector_.Open();
    const uint8_t terminator[] = {3, 3};
    connector_.SetFrameTerminator(terminator, 2);
    connector_.InterByteTimeout = 1000;
    // Nine bytes arrive at once: a five-byte frame ending in the two terminator bytes, then four
    // more. The read must stop after five and leave "tail" for later reads.
    FromDevice(
        std::string("\x02"
                    "AB\x03\x03"
                    "tail",
                    9));
    uint8_t buffer[32];
    int32_t count = 0;
    connector_.ReadFrame(buffer, count, sizeof buffer, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), std::string("\x02"
                                                                               "AB\x03\x03",
                                                                               5));
    uint8_t byte = 0;
    ASSERT_TRUE(connector_.ReadByte(byte));
    EXPECT_EQ(byte, 't');
}

TEST_F(ComConnectorOnPty, SilenceReturnsNothingAfterTheTimeout) {
    connector_.Open();
    connector_.InterByteTimeout = 150;
    uint8_t buffer[8];
    // Starts at a nonzero value so that the check proves ReadFrame() sets the count to zero on
    // silence.
    int32_t count = 3;
    connector_.ReadFrame(buffer, count, sizeof buffer, false);
    EXPECT_EQ(count, 0);
}

TEST_F(ComConnectorOnPty, ReopenAfterCloseWorksAndHangUpIsAReadError) {
    connector_.Open();
    connector_.Close();
    connector_.Close();
    connector_.Open();  // the exclusive mode was cleared at close
    EXPECT_EQ(connector_.GetState(), TComConnector::kStateOpen);
    close(master_);
    master_ = open("/dev/null", O_RDONLY);  // keep TearDown's close harmless
    uint8_t byte = 0;
    EXPECT_THROW(connector_.ReadByte(byte), ETerminalLinkError);
}

}  // namespace
