// The event log viewer's link to the terminal: the connect and presence check, the start and
// continuation of a log search, each block read into a buffer that holds a whole reply. No
// window here; the viewer shows what it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/device/device_session.h"
#include "editor/device/log_decoder.h"
#include "terminal/smart_pad.h"

class MemoryStream;
class TLVStream;

// The message of every failed terminal call of the viewer; its help context is the code.
constexpr char kLogTerminalError[] = "Терминал не подключен!";

class TLogReader {
  public:
    explicit TLogReader(TSmartPad& pad) : pad_(pad) {}
    ~TLogReader() { Close(); }
    TLogReader(const TLogReader&) = delete;
    TLogReader& operator=(const TLogReader&) = delete;

    // Binary mode at the configured port and speed, the message pump off from before the
    // connect, then the presence check. On failure the connector is closed and
    // EPlainException(kLogTerminalError, device error code) is thrown.
    void Open();
    bool Connected() const { return session_.has_value(); }
    // A new search over the period (seconds since 1990); mask null: every event. The block
    // read, empty when the log has nothing more. A failure closes the link and throws as Open.
    std::span<const uint8_t> Start(uint32_t from, uint32_t to, const TLogMask* mask);
    std::span<const uint8_t> Next(const TLogMask* mask);
    // Ends the link's session (the connector closed, the pump switch as it was before); not
    // connected afterwards.
    void Close();

  private:
    [[noreturn]] void Fail();

    TSmartPad& pad_;
    // The link's hold from the connect to the close; none while not connected.
    std::optional<TDeviceSession> session_;
    uint8_t block_[TSmartPad::kBufferSize] = {};
    int32_t length_ = 0;
};

// Log files above this size are refused.
constexpr size_t kMaxLogFileSize = size_t{64} << 20;
// The whole log file, read without ever holding more than the limit: a larger file (or a device
// that never ends) is refused with a message, as is a file that cannot be read.
std::vector<uint8_t> ReadLogFile(const std::string& path, size_t limit = kMaxLogFileSize);

// The resource the viewer decodes with: the main window's, when it was loaded (its bytes, read
// from path, are not empty). Otherwise EPlainException "Не загружен файл ресурсов:\n<path>".
const TLVStream& RequireLogResource(const MemoryStream& bytes, const std::string& path);
