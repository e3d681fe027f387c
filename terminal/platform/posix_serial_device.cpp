/*
 * Drives a serial port through termios and a non-blocking descriptor. Open locks the port,
 * Configure sets raw mode and framing, and Read and Write then use poll for their waiting. The
 * descriptor fd_ is the only state: it is negative while closed, and the operations that need a
 * port then report failure. Errors are returned as results and never thrown.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "terminal/mono_clock.h"
#include "terminal/platform/com_port_path.h"
#include "terminal/platform/serial_device.h"

namespace {

// Short, so that ReadFrame regains control often enough to check its deadline and run pending
// messages.
constexpr int kReadWaitMs = 10;
constexpr uint32_t kWriteWaitMs = 5000;

// termios takes speed constants rather than plain numbers; a rate missing here makes Configure
// fail.
bool SpeedCode(uint32_t baud, speed_t& code) {
    switch (baud) {
        case 1200:
            code = B1200;
            return true;
        case 2400:
            code = B2400;
            return true;
        case 4800:
            code = B4800;
            return true;
        case 9600:
            code = B9600;
            return true;
        case 19200:
            code = B19200;
            return true;
        case 38400:
            code = B38400;
            return true;
        case 57600:
            code = B57600;
            return true;
        case 115200:
            code = B115200;
            return true;
        default:
            return false;
    }
}

// Unix98 pseudo-terminal slaves carry no character framing.
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

class PosixSerialDevice final : public ISerialDevice {
  public:
    ~PosixSerialDevice() override { Close(); }

    bool IsOpen() const override { return fd_ >= 0; }

    bool Open(uint8_t portNumber) override {
        // An open port is kept whatever number is passed; another port needs Close first.
        if (fd_ >= 0) {
            return true;
        }
        const std::string path = ComPortPath(portNumber);
        if (path.empty()) {
            return false;
        }
        // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps open
        // from waiting for a carrier and lets write return when the output buffer is full.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        // The lock first: a port held by another program keeps its exclusive mode, which is
        // the line's and not this descriptor's.
        if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
            ::close(fd);
            return false;
        }
        // Stored only once the locks are held, so a failed Open leaves the object closed.
        fd_ = fd;
        return true;
    }

    bool Configure(const SerialLineSettings& settings) override {
        speed_t speed{};
        if (fd_ < 0 || !SpeedCode(settings.baudRate, speed)) {
            return false;
        }
        termios wanted{};
        // Starts from the driver's current settings, so fields not touched below keep their
        // values.
        if (tcgetattr(fd_, &wanted) != 0) {
            return false;
        }
        // Raw mode turns off echo, line editing and character translation, which would alter frame
        // bytes such as 0x03 or 0x0D.
        cfmakeraw(&wanted);
        // CSIZE is a mask of several bits, so it must be cleared before CS7 or CS8 is set.
        wanted.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        // CLOCAL ignores the carrier line and CREAD enables the receiver.
        wanted.c_cflag |= CLOCAL | CREAD | (settings.byteSize == 7 ? CS7 : CS8);
        if (settings.parity == kParityEven) {
            wanted.c_cflag |= PARENB;
        }
        if (settings.stopBits != 0) {
            wanted.c_cflag |= CSTOPB;
        }
        // With software flow control on, the driver would swallow the bytes 0x11 and 0x13 as stop
        // and start signals.
        wanted.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
        // Both zero: read returns at once with what is there, and the waiting is left to poll.
        wanted.c_cc[VMIN] = 0;
        wanted.c_cc[VTIME] = 0;
        cfsetispeed(&wanted, speed);
        cfsetospeed(&wanted, speed);
        if (!Apply(wanted)) {
            if (!IsPseudoTerminal(fd_)) {
                return false;
            }
            // A pseudo-terminal refuses framing: go on at 8 bits without parity.
            wanted.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
            wanted.c_cflag |= CS8;
            if (!Apply(wanted)) {
                return false;
            }
        }
        int lines = TIOCM_DTR | TIOCM_RTS;
        // The result is ignored, so a line without modem signals still counts as configured.
        ioctl(fd_, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
        return true;
    }

    bool PurgeRx() override { return fd_ >= 0 && tcflush(fd_, TCIFLUSH) == 0; }

    bool Write(const uint8_t* bytes, size_t count) override {
        if (fd_ < 0) {
            return false;
        }
        uint32_t deadline = 0;
        // One limit covers the whole write and is not renewed by partial progress.
        SetDeadline(kWriteWaitMs, deadline);
        size_t written = 0;
        while (written < count) {
            const ssize_t n = ::write(fd_, bytes + written, count - written);
            if (n > 0) {
                // The driver may take only part: after 40 of 100 bytes the next call offers the
                // remaining 60.
                written += static_cast<size_t>(n);
                continue;
            }
            // EAGAIN means a full output buffer and EINTR a signal; both are retried until the
            // deadline.
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            }
            if (IsExpired(deadline)) {
                return false;
            }
            pollfd waitFor{fd_, POLLOUT, 0};
            if (poll(&waitFor, 1, kReadWaitMs) < 0 && errno != EINTR) {
                return false;
            }
            // poll reports these conditions without being asked; a lost line fails here at once
            // instead of using up the 5 seconds.
            if ((waitFor.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return false;
            }
        }
        return true;
    }

    long Read(uint8_t* out, size_t max) override {
        if (fd_ < 0) {
            return -1;
        }
        // Without this test a read of 0 bytes would return 0 and be taken for end of file below.
        if (max == 0) {
            return 0;
        }
        pollfd waitFor{fd_, POLLIN, 0};
        const int ready = poll(&waitFor, 1, kReadWaitMs);
        if (ready < 0) {
            // A signal during the wait counts as no data, so the caller simply polls again.
            return errno == EINTR ? 0 : -1;
        }
        if (ready == 0) {
            return 0;
        }
        // Pending data is still read when a hang-up is reported together with it.
        if ((waitFor.revents & POLLIN) == 0) {
            return -1;  // hang-up or error without data
        }
        const ssize_t n = ::read(fd_, out, max);
        if (n < 0) {
            return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
        }
        if (n == 0) {
            return -1;  // end of file: the line is gone
        }
        return static_cast<long>(n);
    }

    void Close() override {
        if (fd_ < 0) {
            return;
        }
        // The exclusive mode of a pseudo-terminal outlives the close; clear it first.
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        // Makes a second Close, such as the destructor's, do nothing.
        fd_ = -1;
    }

  private:
    // Applies the settings and checks that the driver kept the framing and speed.
    bool Apply(const termios& wanted) {
        if (tcsetattr(fd_, TCSANOW, &wanted) != 0) {
            return false;
        }
        // tcsetattr reports success when it could carry out any of the changes, so the settings
        // are read back and compared.
        termios actual{};
        if (tcgetattr(fd_, &actual) != 0) {
            return false;
        }
        const tcflag_t framing = CSIZE | PARENB | CSTOPB;
        return (actual.c_cflag & framing) == (wanted.c_cflag & framing) &&
               cfgetospeed(&actual) == cfgetospeed(&wanted);
    }

    int fd_ = -1;
};

}  // namespace

std::unique_ptr<ISerialDevice> CreatePosixSerialDevice() {
    return std::make_unique<PosixSerialDevice>();
}
