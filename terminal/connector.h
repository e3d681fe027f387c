#pragma once

#include <cstdint>

// An abstract byte link with a time-limited frame reader. Port failures are raised as
// ETerminalLinkError with one of the three port messages below.
class TConnector {
  public:
    virtual ~TConnector() = default;

    virtual void Open() = 0;
    // Writes count bytes; a count of 0 does nothing.
    virtual void Write(const uint8_t* bytes, int16_t count) = 0;
    // The next received byte, or false when none arrived during the port's short wait.
    virtual bool ReadByte(uint8_t& byte) = 0;
    virtual void Close() = 0;

    // Reads bytes into buffer until the frame is complete or InterByteTimeout passes
    // without a byte; count holds the number stored. With exact the frame is complete at
    // the count given on entry, otherwise when IsFrameComplete says so. Bytes beyond
    // capacity are dropped.
    virtual void ReadFrame(uint8_t* buffer, int32_t& count, int32_t capacity, bool exact);
    virtual bool IsFrameComplete(const uint8_t* bytes, int32_t count) const;
    virtual uint8_t GetState() const;
    virtual bool IsRxEmpty() const;
    virtual void FlushRx();

    uint32_t Deadline = 0;          // end of the current wait, MonotonicMs() time
    uint32_t ResponseTimeout = 0;   // ms allowed for a reply; 0 = not set
    uint32_t InterByteTimeout = 0;  // ms ReadFrame waits for the next byte
};

extern const char* const kPortOpenErrorText;
extern const char* const kPortWriteErrorText;
extern const char* const kPortReadErrorText;

// Writes one byte (the ASCII framing's ACK and NAK).
void SendByte(TConnector& connector, uint8_t byte);
