/*
 * Opens a COM port as a terminal and turns it into a connection. OpenPort resolves the path, opens
 * and locks the device, and has ConfigureLine set speed and framing before the descriptor passes
 * to a new TPosixRS232Connection. If locking or line setup fails, the descriptor is closed and the
 * errno value travels in the result as the cause.
 */
#include "agent/platform/posix_rs232_interface.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "agent/platform/com_port_path.h"
#include "agent/platform/posix_rs232_connection.h"

namespace {

struct TBaudRow {
    uint32_t baud;
    speed_t speed;
};

// termios takes speed codes and not plain numbers, so a rate that is not listed here is refused
// with EINVAL.
constexpr TBaudRow kBaudTable[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedFor(uint32_t baud, speed_t& speed) {
    for (const TBaudRow& row : kBaudTable) {
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

bool CharacterSizeFor(uint8_t dataBits, tcflag_t& size) {
    switch (dataBits) {
        case 5:
            size = CS5;
            return true;
        case 6:
            size = CS6;
            return true;
        case 7:
            size = CS7;
            return true;
        case 8:
            size = CS8;
            return true;
        default:
            return false;
    }
}

// Pseudo-terminals carry no character framing; the kernel keeps 8 bits without parity on
// them whatever is asked.
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    // The major number decides: 136 to 143, or 3, counts as a pseudo-terminal.
    const unsigned int deviceMajor = major(info.st_rdev);
    return (deviceMajor >= 136 && deviceMajor <= 143) || deviceMajor == 3;
}

constexpr tcflag_t kFramingBits = CSIZE | PARENB | PARODD | CSTOPB;

// Sets the line and reads it back: tcsetattr succeeds when any part of a change took.
int ApplyLine(int fd, const termios& wanted) {
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0) {
        return errno;
    }
    termios seen{};
    if (::tcgetattr(fd, &seen) != 0) {
        return errno;
    }
    // Only framing and speeds are compared. A driver that kept 8 bits when 7 were asked for is
    // thus reported as EINVAL.
    if ((seen.c_cflag & kFramingBits) != (wanted.c_cflag & kFramingBits) ||
        cfgetospeed(&seen) != cfgetospeed(&wanted) || cfgetispeed(&seen) != cfgetispeed(&wanted)) {
        return EINVAL;
    }
    return 0;
}

// Answers 0 or an errno value. It starts from the port's current settings, so each bit that
// matters has to be cleared or set explicitly.
int ConfigureLine(int fd, const TRS232Settings& settings) {
    speed_t speed{};
    tcflag_t characterSize{};
    if (!SpeedFor(settings.baud, speed) || !CharacterSizeFor(settings.dataBits, characterSize)) {
        return EINVAL;
    }
    termios line{};
    if (::tcgetattr(fd, &line) != 0) {
        return errno;
    }
    cfmakeraw(&line);
    // cfmakeraw leaves CS8 set, and a smaller size merged into it would be lost, so the size bits
    // are cleared before the wanted ones are added.
    line.c_cflag &= ~(kFramingBits | CRTSCTS);
    // CLOCAL makes the port ignore the carrier line, and CREAD turns the receiver on.
    line.c_cflag |= CLOCAL | CREAD | characterSize;
    line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // 'N' means no parity and 'O' odd; any other character selects even parity.
    if (settings.parity != 'N') {
        line.c_cflag |= PARENB;
        line.c_iflag |= INPCK;
        if (settings.parity == 'O') {
            line.c_cflag |= PARODD;
        }
    }
    if (settings.stopBits != 1) {
        line.c_cflag |= CSTOPB;
    }
    // Reads return at once with what is there; the connection waits with poll instead.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, speed) != 0 || cfsetospeed(&line, speed) != 0) {
        return EINVAL;
    }
    int error = ApplyLine(fd, line);
    // A pseudo-terminal asked for 7 bits with even parity fails the read-back, so 8 bits without
    // parity are tried once more. Stop bits and speed must still match.
    if (error == EINVAL && IsPseudoTerminal(fd)) {
        line.c_cflag &= ~(CSIZE | PARENB | PARODD);
        line.c_cflag |= CS8;
        line.c_iflag &= ~INPCK;
        error = ApplyLine(fd, line);
    }
    return error;
}

TResult OpenFailed(int errnoValue) {
    return ErrorWithCause(kResultConnectFailed, kResultPlatformErrorBase + errnoValue);
}

}  // namespace

// On any failure connection stays null; on success it owns the descriptor.
TResult TPosixRS232Interface::OpenPort(const TRS232Settings& settings, IConnection*& connection) {
    connection = nullptr;
    const std::string path = ComPortPath(settings.port);
    if (path.empty()) {
        return OpenFailed(ENODEV);
    }
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return OpenFailed(errno);
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return OpenFailed(ENOTTY);
    }
    // The lock first: exclusive mode set by a loser would be cleared from the holder's port.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The error is saved before close, which may overwrite errno. A lock held elsewhere is
        // reported as EBUSY.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return OpenFailed(error);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        return OpenFailed(error);
    }
    const int lineError = ConfigureLine(fd, settings);
    if (lineError != 0) {
        // Exclusive mode is on by now, so a plain close would not be enough on a pseudo-terminal.
        ClosePortDescriptor(fd);
        return OpenFailed(lineError);
    }
    // A pseudo-terminal has no modem lines; refusing to raise them is harmless.
    const int modemLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &modemLines);
    ::tcflush(fd, TCIFLUSH);

    char logName[100];
    // Port 3 logs to "CommLog3.txt".
    std::snprintf(logName, sizeof logName, "CommLog%ld.txt", static_cast<long>(settings.port));
    connection = new TPosixRS232Connection(logName, logFileSystem_, fd, settings.baud);
    return TResult::Success();
}
