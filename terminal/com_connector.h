#pragma once

#include <cstdint>
#include <memory>

#include "terminal/connector.h"
#include "terminal/platform/serial_device.h"

// The connector on a COM port: received bytes pass through a 4096-byte ring that is
// refilled from the port only when it is empty.
class TComConnector : public TConnector {
  public:
    static constexpr uint8_t kStateClosed = 2;
    static constexpr uint8_t kStateOpen = 6;
    static constexpr uint32_t kRingSize = 4096;
    static constexpr int kMaxTerminatorLength = 10;

    // Uses the operating system's serial ports.
    TComConnector();
    // Uses the given device (tests script one).
    explicit TComConnector(std::unique_ptr<ISerialDevice> device);
    ~TComConnector() override;

    TComConnector(const TComConnector&) = delete;
    TComConnector& operator=(const TComConnector&) = delete;

    // Stores the settings for the next Open: ascii gives 7 data bits and even parity,
    // otherwise 8 data bits and no parity; one stop bit; no terminator; 2000 ms between
    // bytes.
    void Configure(uint8_t port, uint32_t baud, bool ascii);
    // Sets the byte sequence that ends a frame (at most 10 bytes; longer ones are cut).
    void SetFrameTerminator(const uint8_t* bytes, int length);

    void Open() override;
    void Write(const uint8_t* bytes, int16_t count) override;
    bool ReadByte(uint8_t& byte) override;
    void Close() override;
    bool IsFrameComplete(const uint8_t* bytes, int32_t count) const override;
    uint8_t GetState() const override { return state_; }
    bool IsRxEmpty() const override { return readIndex_ == writeIndex_; }
    // Discards what the ring holds and what the port received and the ring has not taken, at
    // once: no wait for the port's read time-out.
    void FlushRx() override;

    uint8_t PortNumber() const { return portNumber_; }
    uint32_t BaudRate() const { return baudRate_; }
    uint8_t ByteSize() const { return byteSize_; }
    uint8_t Parity() const { return parity_; }
    uint8_t StopBits() const { return stopBits_; }
    int TerminatorLength() const { return terminatorLength_; }

  private:
    void Release();

    std::unique_ptr<ISerialDevice> device_;
    std::unique_ptr<uint8_t[]> ring_;
    uint32_t writeIndex_ = 0;
    uint32_t readIndex_ = 0;
    uint8_t state_ = kStateClosed;
    uint8_t portNumber_ = 0;
    uint8_t byteSize_ = 8;
    uint8_t stopBits_ = 0;
    uint8_t parity_ = kParityNone;
    uint32_t baudRate_ = 0;
    uint8_t terminator_[kMaxTerminatorLength] = {};
    uint8_t terminatorLength_ = 0;
};
