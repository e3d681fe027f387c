#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Line settings of a serial port, in the connector's terms.
struct SerialLineSettings {
    uint32_t baudRate = 0;
    uint8_t byteSize = 8;  // 7 or 8 data bits
    uint8_t parity = 0;    // 0 none, 2 even
    uint8_t stopBits = 0;  // 0 = one stop bit
};

inline constexpr uint8_t kParityNone = 0;
inline constexpr uint8_t kParityEven = 2;

// The operating system's side of a COM port, as the connector needs it. Every operation
// reports failure by its result; the connector turns failures into its exceptions.
class ISerialDevice {
  public:
    virtual ~ISerialDevice() = default;

    virtual bool IsOpen() const = 0;
    // Opens COM port n exclusively.
    virtual bool Open(uint8_t portNumber) = 0;
    // Applies the line settings, raises DTR and RTS, disables flow control and clears
    // pending line errors.
    virtual bool Configure(const SerialLineSettings& settings) = 0;
    // Discards what was received and not yet read.
    virtual bool PurgeRx() = 0;
    // Writes every byte or fails.
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
    // Waits about 10 ms at most for input and returns what arrived, up to max bytes:
    // 0 when nothing came, negative on failure (a hang-up included).
    virtual long Read(uint8_t* out, size_t max) = 0;
    // Releases the port; harmless when none is open.
    virtual void Close() = 0;
};

std::unique_ptr<ISerialDevice> CreatePosixSerialDevice();
