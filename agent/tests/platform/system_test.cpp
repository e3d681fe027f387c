/*
 * Checks the POSIX system object and the devices its layer hands out, through their public
 * interfaces. The fixture tests replace two inputs, the softkeys directory and the volume serial
 * number, and compare the texts, sizes and results that come back. The device tests install a
 * serial network maker, which is state of the whole process, so they clear it again at their end.
 * Files that must lie beside the executable carry the process id in their names, which keeps test
 * processes running in parallel apart.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "agent/platform/keyboard.h"
#include "agent/platform/logger_to_file.h"
#include "agent/platform/network_interface.h"
#include "agent/platform/posix_device_layer.h"
#include "agent/platform/posix_file_system.h"
#include "agent/platform/posix_keyboard.h"
#include "agent/platform/posix_system.h"
#include "agent/platform/power_status.h"
#include "agent/platform/rs232_interface.h"
#include "agent/platform/settings_file.h"
#include "agent/tests/platform/support/temp_directory.h"

namespace {

// softkeys.ini and the volume serial number from the test.
class TestSystem : public TPosixSystem {
  public:
    // No softkeys.ini can be read from here, so a test sees the defaults until it points this at a
    // directory of its own.
    std::string softkeys = "/nonexistent";
    uint32_t volume = 123456789;

    // Read at the time of the call, so a test can change volume between two calls and see the new
    // serial number.
    uint32_t VolumeSerial() override { return volume; }
    std::string SoftkeysDirectory() override { return softkeys; }
};

// GoogleTest builds a new fixture for each test, so changed members and written files do not carry
// over to the next one.
class SystemTest : public ::testing::Test {
  protected:
    TestSystem system;
    TempDirectory dir;
};

TEST_F(SystemTest, DateAndTimeAreLocalDecimalNumbers) {
    const std::time_t before = std::time(nullptr);
    uint32_t date = 0;
    uint32_t time = 0;
    ASSERT_TRUE(system.GetDateTime(&date, &time).Ok());
    EXPECT_TRUE(system.GetDateTime(nullptr, nullptr).Ok());
    std::tm local{};
    localtime_r(&before, &local);
    // The date is packed as year, month, day: 20240315 / 10000 is 2024, and 20240315 / 100 % 100
    // is 3. The time is packed the same way, so 235960 splits into 23, 59 and 60.
    EXPECT_EQ(date / 10000, static_cast<uint32_t>(local.tm_year + 1900));
    EXPECT_EQ(date / 100 % 100, static_cast<uint32_t>(local.tm_mon + 1));
    EXPECT_LE(time / 10000, 23u);
    EXPECT_LE(time / 100 % 100, 59u);
    // 60 is allowed because tm_sec can hold a leap second.
    EXPECT_LE(time % 100, 60u);
}

TEST_F(SystemTest, TimersSleepAndYield) {
    std::unique_ptr<ITimer> timer(system.NewTimer(60000));
    EXPECT_FALSE(timer->Expired());
    std::unique_ptr<ITimer> zero(system.NewTimer(0));
    EXPECT_TRUE(zero->Expired());
    // A timer of 0 ms has expired at once but goes on counting, which lets it serve as a
    // stopwatch.
    std::unique_ptr<ITimer> watch(system.NewTimer(0));
    system.Sleep(20);
    system.Yield();
    // Only a lower bound is checked, since a loaded machine may sleep far longer than 20 ms.
    EXPECT_GE(watch->Elapsed(), 20u);
}

TEST_F(SystemTest, RandomBytesComeFromTheKernel) {
    EXPECT_EQ(system.RandomBytes(nullptr).Code(), kResultMissingArgument);
    uint8_t first[8] = {};
    uint8_t second[8] = {};
    ASSERT_TRUE(system.RandomBytes(first).Ok());
    ASSERT_TRUE(system.RandomBytes(second).Ok());
    // Two honest draws of 8 bytes agree by chance once in 2^64, so equality means the buffer was
    // not filled with fresh bytes.
    EXPECT_NE(std::string(first, first + 8), std::string(second, second + 8));
}

// SelfUpdate and SetDateTime have tests of their own (program_update_test, clock_setting_test):
// this process may set the clock.
TEST_F(SystemTest, ReservedOperations) {
    EXPECT_EQ(system.Reserved20().Code(), kResultNotSupported);
    EXPECT_TRUE(system.Reserved3().Ok());
}

TEST_F(SystemTest, TextsFitWhatTheCallerAskedFor) {
    std::string name;
    system.SystemName(name, 100);
    EXPECT_EQ(name, "PC system");
    // The limit counts characters and cuts the text: 2 leaves "PC" of "PC system". Zero and
    // negative limits give an empty string, and the old content of name is replaced each time.
    system.SystemName(name, 2);
    EXPECT_EQ(name, "PC");
    system.SystemName(name, 0);
    EXPECT_EQ(name, "");
    system.SystemName(name, -4);
    EXPECT_EQ(name, "");
    std::string path;
    const int32_t length = system.ExePath(path);
    EXPECT_EQ(length, static_cast<int32_t>(path.size()));
    EXPECT_EQ(path, ExecutablePath());
}

TEST_F(SystemTest, SoftkeysDefaults) {
    std::string text;
    // A limit of 0 returns the whole text here, unlike SystemName, where it returns nothing.
    system.ModelName(text, 0);
    EXPECT_EQ(text, "WIN32");
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t third = 9;
    system.ScreenSize(&width, &height, &third);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
    EXPECT_EQ(third, 0);
    // Each output may be left out; the call must skip null pointers and not write through them.
    system.ScreenSize(nullptr, nullptr, nullptr);
    EXPECT_TRUE(system.SerialNumber(text, 0).Ok());
    // The volume number is padded on the left to twelve digits: 123456789 has nine, so three zeros
    // go in front.
    EXPECT_EQ(text, "000123456789");
    system.volume = 0;
    system.SerialNumber(text, 0);
    EXPECT_EQ(text, "000000000000");
}

TEST_F(SystemTest, SoftkeysValues) {
    system.softkeys = dir.Path();
    // PixelSize=1 stands in a foreign section, and the sizes expected below belong to the 2 under
    // keys. That section also has blanks inside its brackets, a lower-case key, blanks around the
    // equals sign and mixed line endings, all of which the reader must accept. The quotes around
    // T-1 are not part of the value.
    dir.WriteFile("softkeys.ini",
                  "[Other]\nPixelSize=1\n[ keys ]\r\npixelsize = 2\r\nFakeModel=\"T-1\"\n"
                  "FakeSerial=" +
                      std::string(100, '7') + "\n");
    uint16_t width = 0;
    uint16_t height = 0;
    system.ScreenSize(&width, &height, nullptr);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    std::string text;
    system.ModelName(text, 0);
    EXPECT_EQ(text, "T-1");
    system.SerialNumber(text, 0);
    // Of the 100 digits in the file 63 come back: a long value is cut, not refused.
    EXPECT_EQ(text, std::string(63, '7'));
}

TEST_F(SystemTest, FileSystemIsRootedBesideTheExecutable) {
    const std::string exeDirectory = ExecutableDirectory();
    auto* fs = dynamic_cast<TPCFileSystem*>(system.FileSystem());
    // The cast gives null both for a missing file system and for one of another class, so this
    // check covers both before BasePath is called.
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->BasePath(), exeDirectory);
}

TEST_F(SystemTest, CreateFileSystemMakesAndRootsTheSameDirectory) {
    const std::string name = "agent-fs-test-" + std::to_string(getpid());
    const std::string expected = ExecutableDirectory() + "/" + name;
    IFileSystem* fs = nullptr;
    ASSERT_TRUE(system.CreateFileSystem(name, fs).Ok());
    ASSERT_NE(fs, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    std::unique_ptr<IFileWritable> file(fs->OpenWrite("probe", kOpenCreate));
    EXPECT_NE(file, nullptr);
    // Closes the file while the file system that opened it still exists; DeleteFileSystem follows
    // below.
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(expected + "/probe"));
    EXPECT_TRUE(system.DeleteFileSystem(fs).Ok());
    // An existing directory is no error.
    ASSERT_TRUE(system.CreateFileSystem(name, fs).Ok());
    system.DeleteFileSystem(fs);
    std::filesystem::remove_all(expected);
}

TEST_F(SystemTest, CreateFileSystemRefusesPathsAndNonDirectories) {
    // The name must be a single directory name. Both kinds of slash are refused, and so are two
    // dots in a row, even inside a name as in "x..y".
    const char* refused[] = {"..", "../elsewhere", "a/b", "/tmp", "a\\b", "x..y"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // A non-null start value, never dereferenced, shows that a refused call sets the output to
        // null and does not merely leave it alone.
        IFileSystem* fs = reinterpret_cast<IFileSystem*>(1);
        const TResult result = system.CreateFileSystem(name, fs);
        EXPECT_EQ(result.Code(), kResultFileOpenFailed);
        EXPECT_EQ(result.Cause().Code(), EINVAL);
        EXPECT_EQ(fs, nullptr);
    }
    // Here the name itself is acceptable, but a regular file already has it, so no directory can
    // be made or used.
    const std::string name = "agent-fs-file-" + std::to_string(getpid());
    const std::string path = ExecutableDirectory() + "/" + name;
    { std::ofstream(path) << "x"; }
    IFileSystem* fs = nullptr;
    EXPECT_EQ(system.CreateFileSystem(name, fs).Code(), kResultFileOpenFailed);
    EXPECT_EQ(fs, nullptr);
    std::filesystem::remove(path);
}

// Passes when the calls return; only the pointer to the logger is checked.
TEST_F(SystemTest, ConsoleLoggerDoesNothing) {
    ILoggerToConsole* logger = system.ConsoleLogger();
    ASSERT_NE(logger, nullptr);
    logger->Write(1, 2);
    logger->WriteValue(1, 2);
    logger->WriteText(3);
    logger->WriteDump(4, 5);
    system.Reserved0();
    system.Reserved18();
}

TEST(SystemExitTest, ExitEndsTheProcessWithCodeZero) {
    // EXPECT_EXIT runs the statement in a child process, so Exit ends the child and the test
    // process goes on.
    EXPECT_EXIT(TestSystem().Exit(), ::testing::ExitedWithCode(0), "");
}

IDevice* MadeSerialNetwork = nullptr;
// MakeSerialNetwork is a plain function with no object to record into, so it leaves the last port
// it was asked for here.
uint16_t MadeForPort = 0;

// Null except in the test that destroys a system on purpose; while it is null the fake's
// destructor touches nothing.
ISystem* SystemOfTheDevices = nullptr;

// Uses the system while it goes, as a serial network closing its link does.
class FakeSerialNetwork : public IDevice {
  public:
    ~FakeSerialNetwork() override {
        if (SystemOfTheDevices) {
            delete SystemOfTheDevices->NewTimer(0);
            SystemOfTheDevices->Yield();
        }
    }
    TResult Open() override { return TResult::Success(); }
    void Close() override {}
};

// The tests never delete the device made here; it is handed over to the device layer.
IDevice* MakeSerialNetwork(uint16_t port) {
    MadeForPort = port;
    MadeSerialNetwork = new FakeSerialNetwork;
    return MadeSerialNetwork;
}

struct FactoryCase {
    uint32_t type;
    int32_t parameter;
    const char* kind;  // "none" when the factory makes nothing
};

bool IsKind(IDevice* device, const std::string& kind) {
    // Handled first because a null device fails every cast below: a missing device matches "none"
    // and no other kind. An unknown kind matches nothing.
    if (kind == "none") {
        return device == nullptr;
    }
    if (kind == "keyboard") {
        return dynamic_cast<TPosixKeyboard*>(device) != nullptr;
    }
    if (kind == "power") {
        return dynamic_cast<IPowerStatus*>(device) != nullptr;
    }
    if (kind == "network") {
        return dynamic_cast<INetworkInterface*>(device) != nullptr;
    }
    if (kind == "rs232") {
        return dynamic_cast<IRS232Interface*>(device) != nullptr;
    }
    return kind == "serial" && dynamic_cast<FakeSerialNetwork*>(device) != nullptr;
}

// Standard input on /dev/null while it lives, so that the factory's keyboard leaves the
// terminal of whoever runs the tests alone: test processes run in parallel on one terminal
// would each restore a mode another had already changed, and leave it without echo.
class StdinFromDevNull {
  public:
    // The initialiser runs before the body, so the real input is duplicated before dup2 replaces
    // it. If dup fails, saved_ is -1 and the destructor restores nothing.
    StdinFromDevNull() : saved_(dup(STDIN_FILENO)) {
        const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(dup2(devNull, STDIN_FILENO), STDIN_FILENO);
        close(devNull);
    }
    // A copy would restore and close the same descriptor a second time.
    StdinFromDevNull(const StdinFromDevNull&) = delete;
    StdinFromDevNull& operator=(const StdinFromDevNull&) = delete;
    ~StdinFromDevNull() {
        if (saved_ >= 0) {
            dup2(saved_, STDIN_FILENO);
            close(saved_);
        }
    }

  private:
    int saved_;
};

TEST(DeviceFactoryTest, TypesOfTheFactory) {
    // Declared before the system and so destroyed after it: the keyboard device goes while
    // standard input is still /dev/null.
    const StdinFromDevNull input;
    SetSerialNetworkInterfaceMaker(nullptr);
    TestSystem system;
    IDeviceLayer* layer = system.DeviceLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(system.DeviceLayer(), layer);
    EXPECT_EQ(layer->GetDevice(15, 3), nullptr);  // no serial network maker yet
    SetSerialNetworkInterfaceMaker(&MakeSerialNetwork);
    // The last two rows hold parameters outside 0 to 65535. Cut to 16 bits, 65536 would become
    // port 0, so the factory has to refuse it before narrowing. Row 15, 3 repeats the request that
    // gave null above: a failed request is not remembered once a maker is set.
    const FactoryCase cases[] = {
        {0, 0, "none"},    {5, 0, "keyboard"}, {6, 0, "none"},     {7, 0, "power"},
        {8, 0, "none"},    {9, 0, "network"},  {10, 0, "network"}, {11, 0, "network"},
        {12, 3, "rs232"},  {13, 0, "network"}, {14, 0, "none"},    {15, 3, "serial"},
        {16, 4, "serial"}, {17, 0, "none"},    {9, -1, "none"},    {12, 65536, "none"},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "," << c.parameter);
        IDevice* device = layer->GetDevice(c.type, c.parameter);
        EXPECT_TRUE(IsKind(device, c.kind)) << c.kind;
        // Asking again returns the same object, not a second one for the same hardware.
        EXPECT_EQ(layer->GetDevice(c.type, c.parameter), device);
    }
    // The last serial row, type 16 with parameter 4, is the last call that reached the maker.
    EXPECT_EQ(MadeForPort, 4);
    // Type and parameter together select a device: a change in either one gives another object.
    EXPECT_NE(layer->GetDevice(12, 3), layer->GetDevice(12, 4));
    EXPECT_NE(layer->GetDevice(9, 0), layer->GetDevice(10, 0));
    auto* power = GetDeviceAs<IPowerStatus>(*layer, kDevicePowerStatus, 0);
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->Open().Ok());
    EXPECT_FALSE(power->OnBattery());
    EXPECT_TRUE(power->OnMains());
    EXPECT_EQ(power->ChargeLevel(), 100);
    EXPECT_TRUE(layer->LastResult().Ok());
    SetSerialNetworkInterfaceMaker(nullptr);
}

TEST(DeviceFactoryTest, DevicesGoWhileTheWholeSystemIsStillThere) {
    SetSerialNetworkInterfaceMaker(&MakeSerialNetwork);
    {
        auto system = std::make_unique<TestSystem>();
        // Stays set until the inner block has destroyed the system, so the fake's destructor calls
        // NewTimer and Yield in the middle of that destruction.
        SystemOfTheDevices = system.get();
        ASSERT_NE(system->DeviceLayer()->GetDevice(kDeviceSerialNetwork, 1), nullptr);
    }
    SystemOfTheDevices = nullptr;
    SetSerialNetworkInterfaceMaker(nullptr);
}

// The system object sets no log file system: the connections its devices make log nothing
// (they would hold the terminal's traffic).
TEST(DeviceFactoryTest, ConnectionsOfTheSystemsDevicesHaveNoLog) {
    TestSystem system;
    IDeviceLayer& layer = *system.DeviceLayer();

    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // COM9 leads port 9 to the slave end of the pseudo-terminal. It is needed only for the open
    // and is removed right after, before any check can leave the test.
    setenv("COM9", name, 1);
    auto* ports = GetDeviceAs<IRS232Interface>(layer, kDeviceRS232, 9);
    ASSERT_NE(ports, nullptr);
    IConnection* raw = nullptr;
    const TResult opened = ports->OpenPort(TRS232Settings{9, 8, 'N', 1, 115200}, raw);
    unsetenv("COM9");
    // Takes ownership before the checks, so a failing ASSERT still frees the connection.
    std::unique_ptr<IConnection> port(raw);
    ASSERT_EQ(opened.Code(), kResultSuccess);
    // The connection is reached through IConnection; the cast crosses over to its logger side,
    // where the log file system can be asked for.
    auto* portLog = dynamic_cast<TLoggerToFile*>(port.get());
    ASSERT_NE(portLog, nullptr);
    EXPECT_EQ(portLog->LogFileSystem(), nullptr);
    port.reset();
    close(master);
    close(slave);

    // A bound port without a listener: the connect is refused, and no traffic leaves the host.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t size = sizeof local;
    // The bind left the port at 0, so the kernel chose a free one; this reads its number back into
    // local.
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&local), &size), 0);
    auto* network = GetDeviceAs<INetworkInterface>(layer, kDeviceEthernet, 0);
    ASSERT_NE(network, nullptr);
    // The old pointer belongs to port and has been deleted, so it is cleared before the variable
    // is used again.
    raw = nullptr;
    // Address and port are both passed in host byte order, hence ntohs. Success is expected
    // although nobody listens, so this result does not tell that a peer has answered.
    ASSERT_EQ(network->Connect(TNetAddress{INADDR_LOOPBACK, ntohs(local.sin_port)}, raw).Code(),
              kResultSuccess);
    std::unique_ptr<IConnection> outgoing(raw);
    auto* socketLog = dynamic_cast<TLoggerToFile*>(outgoing.get());
    ASSERT_NE(socketLog, nullptr);
    EXPECT_EQ(socketLog->LogFileSystem(), nullptr);
    outgoing.reset();
    // Held until now so that no other process could take the port and start listening on it.
    close(holder);
}

TEST(GlobalSystemTest, OneSystemForTheProcessReadingBesideTheExecutable) {
    // The real system of the process, without the replaced inputs of TestSystem.
    ISystem& system = GetSystem();
    EXPECT_EQ(&GetSystem(), &system);
    EXPECT_NE(system.DeviceLayer(), nullptr);
    const std::string name = "agent-settings-" + std::to_string(getpid()) + ".ini";
    const std::string path = ExecutableDirectory() + "/" + name;
    { std::ofstream(path, std::ios::binary) << "ComPort=7\r\n"; }
    // Only the bare file name is passed, so finding 7 shows that the name is looked up in the
    // executable's directory. The carriage return at the end of the line must not spoil the
    // number.
    EXPECT_EQ(TSettingsFile(name).ReadInteger(kComPortKey), 7);
    std::filesystem::remove(path);
}

}  // namespace
