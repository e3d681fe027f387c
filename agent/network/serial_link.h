#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "agent/platform/buffer.h"

class ISystem;
class ITimer;
class TSlipReader;

// Acknowledged, CRC-checked link frames over SLIP: one DATA frame in flight at a time, every
// good DATA frame from the terminal acknowledged and delivered. Progresses only when polled.
class TSerialLink {
  public:
    static constexpr uint8_t kData = 0x41;
    static constexpr uint8_t kAck = 0x06;
    static constexpr uint8_t kNak = 0x15;
    static constexpr uint32_t kMaxPayload = 255;
    static constexpr uint32_t kAckTimeoutMs = 2000;
    static constexpr uint8_t kTransmissions = 3;

    // Takes ownership of the reader and of its connection. The system object gives the ACK
    // timers; none means the process-wide one.
    explicit TSerialLink(TSlipReader* reader, ISystem* system = nullptr);
    ~TSerialLink();
    TSerialLink(const TSerialLink&) = delete;
    TSerialLink& operator=(const TSerialLink&) = delete;

    void QueueLinkData(const TBuffer& bytes);
    TBuffer LinkReceive();
    void PollLink();
    void DropLink();

    bool Down() const { return down_ != 0; }
    // Bytes queued and not yet put into a frame; the serial network stops reading its sockets
    // while this is high.
    uint32_t TransmitQueueLength() const { return queueLength_; }
    bool PortFailed() const;
    // Nothing queued and no frame waiting for its ACK.
    bool Idle() const { return queueLength_ == 0 && frameInFlight_.Length() == 0; }
    uint8_t SequenceNumber() const { return sequence_; }

  private:
    bool SendLinkFrame(const uint8_t header[3], const TBuffer& payload);
    void SendAckNak(uint8_t kind, uint8_t sequence);
    void SendChunk();
    void SendNextChunk();
    void HandleLinkFrame(const TBuffer& frame);
    bool WriteSlipFrame(const TBuffer& bytes);
    TBuffer TakeFromQueue(uint32_t count);

    TSlipReader* reader_;
    ISystem* system_;
    uint8_t sequence_ = 0;
    uint8_t retriesLeft_ = 0;
    uint8_t down_ = 0;
    std::unique_ptr<ITimer> ackTimer_;
    TBuffer receivedPayload_;
    // Queued pieces in order; taking a frame's worth slices the front pieces instead of
    // copying the whole queue.
    std::deque<TBuffer> transmitQueue_;
    uint32_t queueLength_ = 0;
    TBuffer frameInFlight_;
};
