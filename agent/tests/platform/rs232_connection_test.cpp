/*
 * Drives the serial port code over a pseudo-terminal, with the test holding the master side and
 * the port code opening the slave as a COM port. The environment variable COM7 leads the interface
 * to the slave, so it must be set before a port is opened and is removed after each test. The
 * tests read the line settings back through their own slave descriptor, move bytes both ways, and
 * check the failures: refused settings, missing devices, a second holder, a hang-up and a line
 * that stops draining. Failures arrive as a general code whose cause carries the errno value.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "agent/platform/posix_file_system.h"
#include "agent/platform/posix_rs232_connection.h"
#include "agent/platform/posix_rs232_interface.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

// Must match the variable COM7 that the fixture sets and the log name CommLog7.txt.
constexpr uint16_t kPort = 7;

// The steady clock does not jump when the system time is set, so differences of these values are
// real waiting times.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Parity is passed as the code of its letter. The cases below show that 1 gives one stop bit,
// while both 2 and 0 give two.
TRS232Settings Settings(uint32_t baud = 115200, uint8_t bits = 8, int32_t parity = 'N',
                        int32_t stopBits = 1) {
    TRS232Settings settings;
    settings.port = kPort;
    settings.dataBits = bits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    settings.baud = baud;
    return settings;
}

// Reads the second code of the chain; a result without a cause reads 0.
int32_t CauseOf(const TResult& result) {
    return result.Cause().Code();
}

// The test plays the terminal on the master side of a pseudo-terminal whose slave is COM7.
class Rs232Test : public ::testing::Test {
  protected:
    // The master is made non-blocking so that a read on it cannot hang the test. The slave
    // descriptor stays open for the whole test: it gives access to the line settings and keeps the
    // terminal in use after the connection under test has closed.
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        slaveName_ = name;
        setenv("COM7", name, 1);
    }

    void TearDown() override {
        unsetenv("COM7");
        // A test that closes the master itself sets it to -1, so that a descriptor number reused
        // in the meantime is not closed here.
        if (master_ >= 0) {
            close(master_);
        }
        close(slave_);
    }

    // OpenPort hands over a raw pointer that the caller must delete, and the unique_ptr takes that
    // on. A failed open is recorded as a test failure with its cause but does not stop the test,
    // so callers check the pointer before they use it.
    std::unique_ptr<IConnection> Open(const TRS232Settings& settings = Settings()) {
        IConnection* connection = nullptr;
        const TResult result = interface_.OpenPort(settings, connection);
        EXPECT_EQ(result.Code(), kResultSuccess) << "cause " << CauseOf(result);
        return std::unique_ptr<IConnection>(connection);
    }

    // Reads from the master until n bytes came or five seconds passed.
    std::string ReadMaster(size_t n) {
        std::string got;
        const int64_t deadline = NowMs() + 5000;
        while (got.size() < n && NowMs() < deadline) {
            // Waiting in slices of 50 ms lets the loop look at the deadline again even when
            // nothing comes. A read may bring more than the bytes still expected, so the answer
            // can be longer than n.
            pollfd request{master_, POLLIN, 0};
            if (poll(&request, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t r = read(master_, buffer, sizeof buffer);
                if (r > 0) {
                    got.append(buffer, static_cast<size_t>(r));
                }
            }
        }
        return got;
    }

    // Line settings belong to the terminal and not to a descriptor, so what the connection set is
    // visible through the test's own slave descriptor.
    termios Line() {
        termios line{};
        EXPECT_EQ(tcgetattr(slave_, &line), 0);
        return line;
    }

    // Null means no file system for logs, so these connections write no log file.
    TPosixRS232Interface interface_{nullptr};
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};

// Raw mode matters because the traffic is binary: no line editing, echo, signals, flow control
// characters or changes of line ends. CLOCAL keeps the line usable without a carrier signal. With
// VMIN and VTIME both 0 a read returns at once, so any waiting has to be done outside the read.
TEST_F(Rs232Test, OpensRawAt115200EightNoneOne) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    const termios line = Line();
    EXPECT_EQ(cfgetospeed(&line), B115200);
    EXPECT_EQ(cfgetispeed(&line), B115200);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_NE(line.c_cflag & CREAD, 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    EXPECT_EQ(connection->State(), kConnectionConnected);
    EXPECT_EQ(connection->RemoteAddress(), 0u);
    EXPECT_EQ(connection->LastResult().Code(), kResultSuccess);
}

// stty reads the line on its own, through a copy of the test's descriptor.
TEST_F(Rs232Test, SttySeesTheLineSettings) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    const std::string command = "stty -a <&" + std::to_string(slave_) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        report += buffer;
    }
    // Line ends become blanks and one blank goes in front, so a word at the start of a line also
    // has a blank before it. That blank tells " clocal" from " -clocal".
    for (char& c : report) {
        c = c == '\n' ? ' ' : c;
    }
    report = " " + report;
    ASSERT_EQ(pclose(pipe), 0) << report;
    for (const char* word :
         {"speed 115200 baud", " cs8", " -parenb", " -cstopb", " -crtscts", " clocal", " -ixon",
          " -ixoff", " -icanon", " -echo", " -opost", "min = 0", "time = 0"}) {
        EXPECT_NE(report.find(word), std::string::npos) << word << " in " << report;
    }
}

// The speed is the termios constant expected for the baud number in the settings.
struct LineCase {
    const char* name;
    TRS232Settings settings;
    speed_t speed;
    bool twoStopBits;
};

class Rs232LineTest : public Rs232Test, public ::testing::WithParamInterface<LineCase> {};

// A pseudo-terminal keeps 8 bits without parity whatever is asked; speed and stop bits hold.
TEST_P(Rs232LineTest, SettingsReachTheLine) {
    const LineCase& row = GetParam();
    auto connection = Open(row.settings);
    ASSERT_TRUE(connection);
    const termios line = Line();
    EXPECT_EQ(cfgetospeed(&line), row.speed);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, row.twoStopBits);
}

// The cases with 7 data bits or with parity show that the open succeeds although the line reads
// back as 8 bits without parity. The case b57600_7E2 passes 0 as its stop bits and expects two.
INSTANTIATE_TEST_SUITE_P(
    Settings, Rs232LineTest,
    ::testing::Values(LineCase{"b9600_8N1", Settings(9600), B9600, false},
                      LineCase{"b9600_8N2", Settings(9600, 8, 'N', 2), B9600, true},
                      LineCase{"b19200_8O1", Settings(19200, 8, 'O', 1), B19200, false},
                      LineCase{"b9600_7E1", Settings(9600, 7, 'E', 1), B9600, false},
                      LineCase{"b57600_7E2", Settings(57600, 7, 'E', 0), B57600, true}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The cause is a plain errno value; the test adds kResultPlatformErrorBase before it compares.
struct RefusedCase {
    const char* name;
    TRS232Settings settings;
    int cause;
};

class Rs232RefusedTest : public Rs232Test, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Rs232RefusedTest, UnsettableLineFailsTheOpen) {
    const RefusedCase& row = GetParam();
    // The pointer starts as a non-null dummy that is never followed, so the null found afterwards
    // must have been written by OpenPort.
    IConnection* connection = reinterpret_cast<IConnection*>(1);
    const TResult result = interface_.OpenPort(row.settings, connection);
    EXPECT_EQ(result.Code(), kResultConnectFailed);
    EXPECT_EQ(CauseOf(result), kResultPlatformErrorBase + row.cause);
    EXPECT_EQ(connection, nullptr);
    // The failed open left the port free.
    EXPECT_TRUE(Open());
}

// An unknown speed is refused and not rounded to a near one, and 0 is refused too, although
// termios has a B0 constant.
INSTANTIATE_TEST_SUITE_P(
    Settings, Rs232RefusedTest,
    ::testing::Values(RefusedCase{"unknown_speed", Settings(12345), EINVAL},
                      RefusedCase{"zero_speed", Settings(0), EINVAL},
                      RefusedCase{"nine_data_bits", Settings(115200, 9), EINVAL},
                      RefusedCase{"four_data_bits", Settings(115200, 4), EINVAL}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(Rs232Test, PortIsOpenedForOneHolderOnly) {
    auto first = Open();
    ASSERT_TRUE(first);
    IConnection* second = nullptr;
    const TResult result = interface_.OpenPort(Settings(), second);
    EXPECT_EQ(result.Code(), kResultConnectFailed);
    EXPECT_EQ(second, nullptr);
    // Exclusive mode is kept for the holder and dropped at its close; on a pseudo-terminal
    // it would otherwise outlive the close.
    int exclusive = 0;
    // The flag can be read here because the test's descriptor was opened before exclusive mode was
    // set; the mode blocks later opens, not descriptors already in use.
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    first.reset();
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_TRUE(Open());
}

struct MissingCase {
    const char* name;
    uint16_t port;
    const char* path;  // COM<port>, or none for the default device
    int cause;
};

// Needs no pseudo-terminal, since none of these opens gets as far as a working line.
class Rs232MissingTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(Rs232MissingTest, OpenFailsWithTheCause) {
    const MissingCase& row = GetParam();
    const std::string variable = "COM" + std::to_string(row.port);
    TempDirectory dir;
    dir.WriteFile("plain", "not a port");
    std::string path = row.path ? row.path : "";
    // The real path is known only once the temporary directory exists, so the table holds a
    // placeholder word that is replaced here.
    if (path == "plain") {
        path = dir.PathOf("plain");
    }
    if (row.path) {
        setenv(variable.c_str(), path.c_str(), 1);
    } else {
        unsetenv(variable.c_str());
    }
    TPosixRS232Interface interface(nullptr);
    TRS232Settings settings = Settings();
    settings.port = row.port;
    IConnection* connection = reinterpret_cast<IConnection*>(1);
    const TResult result = interface.OpenPort(settings, connection);
    // The environment belongs to the whole process, so the variable is removed before the checks
    // and later tests do not inherit it.
    unsetenv(variable.c_str());
    EXPECT_EQ(result.Code(), kResultConnectFailed);
    EXPECT_EQ(CauseOf(result), kResultPlatformErrorBase + row.cause);
    EXPECT_EQ(connection, nullptr);
}

// Port 0 has no default device and fails with ENODEV. The null device and the plain file do exist
// but are no terminals, hence ENOTTY.
INSTANTIATE_TEST_SUITE_P(
    Devices, Rs232MissingTest,
    ::testing::Values(MissingCase{"no_such_device", 99, "/dev/ttyS-missing-99", ENOENT},
                      MissingCase{"port_zero", 0, nullptr, ENODEV},
                      MissingCase{"null_device", 8, "/dev/null", ENOTTY},
                      MissingCase{"plain_file", 8, "plain", ENOTTY}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// Silence is 0 with a success result, not an error. The lower bound shows that Receive really
// waits a little, which keeps a polling caller from spinning; the upper bound keeps such a caller
// responsive.
TEST_F(Rs232Test, IdleReceiveAnswersNothingAfterTheShortTimeOut) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    uint8_t byte = 0;
    const int64_t start = NowMs();
    EXPECT_EQ(connection->Receive(&byte, 1), 0);
    const int64_t elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 5);
    EXPECT_LT(elapsed, 200);
    EXPECT_EQ(connection->LastResult().Code(), kResultSuccess);
}

TEST_F(Rs232Test, BytesArriveOnePerCallWithoutTranslation) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    // Each of these bytes could be changed or swallowed by a terminal that is not raw: CR and LF
    // by line end translation, 0x11 and 0x13 by flow control, and 0x03 by the interrupt character.
    const std::string sent("\xC0\r\n\x11\x13\x03\xFF", 7);
    ASSERT_EQ(write(master_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::string got;
    const int64_t deadline = NowMs() + 2000;
    while (got.size() < sent.size() && NowMs() < deadline) {
        uint8_t byte = 0;
        // An answer of 0 means nothing has come yet and the loop goes on until its deadline; a
        // negative answer ends the test.
        const int32_t n = connection->Receive(&byte, 1);
        ASSERT_GE(n, 0);
        if (n == 1) {
            got += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(got, sent);
}

TEST_F(Rs232Test, SendHandsOverTheWholeFrame) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    std::vector<uint8_t> frame(522);
    for (size_t i = 0; i < frame.size(); ++i) {
        // Multiplying by 7 runs through all 256 byte values within the 522 bytes. Index 38, for
        // example, gives 266, which is stored as 10, a line feed that output processing would
        // expand to CR LF.
        frame[i] = static_cast<uint8_t>(i * 7);
    }
    EXPECT_EQ(connection->Send(frame.data(), static_cast<int32_t>(frame.size())), 522);
    EXPECT_EQ(ReadMaster(frame.size()), std::string(frame.begin(), frame.end()));
}

// Once the master is closed, Receive must answer -1, since 0 would look like an idle line for
// ever. State still says connected afterwards, so callers learn of the loss from the return value
// and LastResult, not from State.
TEST_F(Rs232Test, HangUpIsAFailureNotSilence) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    close(master_);
    master_ = -1;
    uint8_t byte = 0;
    EXPECT_EQ(connection->Receive(&byte, 1), -1);
    EXPECT_EQ(connection->LastResult().Code(), kResultConnectionClosed);
    const uint8_t frame[] = {0xC0, 0x41, 0xC0};
    EXPECT_EQ(connection->Send(frame, sizeof frame), -1);
    EXPECT_EQ(connection->LastResult().Code(), kResultConnectionClosed);
    EXPECT_EQ(connection->State(), kConnectionConnected);
}

// Nobody reads the master, so the terminal's buffer fills long before the 1048576 bytes are
// through. Send then gives up after a stall of about kWriteStallMs and answers -1, not the count
// of bytes already taken. The 50 ms allow for timer rounding.
TEST_F(Rs232Test, WriteToALineThatNeverDrainsIsBounded) {
    auto connection = Open();
    ASSERT_TRUE(connection);
    std::vector<uint8_t> data(1 << 20, 0x55);
    const int64_t start = NowMs();
    EXPECT_EQ(connection->Send(data.data(), static_cast<int32_t>(data.size())), -1);
    const int64_t elapsed = NowMs() - start;
    EXPECT_GE(elapsed, TPosixRS232Connection::kWriteStallMs - 50);
    EXPECT_LT(elapsed, 3 * TPosixRS232Connection::kWriteStallMs);
    EXPECT_EQ(connection->LastResult().Code(), kResultConnectionClosed);
    EXPECT_EQ(CauseOf(connection->LastResult()), kResultPlatformErrorBase + ETIMEDOUT);
}

TEST_F(Rs232Test, ReopensAfterClose) {
    // The connection is destroyed at the end of each round, before the next open, as the port
    // admits one holder at a time.
    for (int i = 0; i < 3; ++i) {
        auto connection = Open();
        ASSERT_TRUE(connection) << "round " << i;
    }
}

TEST_F(Rs232Test, LogsTrafficWhenALogFileSystemIsSet) {
    TempDirectory dir;
    // Declared before the interface and the connection so that it is destroyed after both, as they
    // log through it.
    TPosixFileSystem logs = TPosixFileSystem::RootedAt(dir.Path());
    TPosixRS232Interface interface(&logs);
    IConnection* raw = nullptr;
    ASSERT_EQ(interface.OpenPort(Settings(), raw).Code(), kResultSuccess);
    std::unique_ptr<IConnection> connection(raw);
    const uint8_t frame[] = {0x41, 0x42};
    ASSERT_EQ(connection->Send(frame, 2), 2);
    ASSERT_EQ(write(master_, "Z", 1), 1);
    uint8_t byte = 0;
    const int64_t deadline = NowMs() + 2000;
    // Waits until the byte has arrived; the dump "<5A " below is the Z sent above.
    while (connection->Receive(&byte, 1) == 0 && NowMs() < deadline) {
    }
    // Closing writes the Disconnected record, so it must come before the log is read.
    connection.reset();
    const std::string log = dir.ReadFile("CommLog7.txt");
    // Every record starts with the 15-character "DD.MM hh:mm:ss " head.
    const std::vector<std::string> expected = {"Connected \r\n", ">41 42 ", "<5A ",
                                               "Disconnected\r\n\r\n"};
    // Each search starts behind the previous match, so the records must also be in this order.
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = log.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " in " << log;
        EXPECT_EQ(log[found - 1], ' ');
        at = found + part.size();
    }
}

}  // namespace
