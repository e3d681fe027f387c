/*
 * Runs a stop-and-wait protocol over a SLIP port: queued bytes are cut into frames of at most 255,
 * and the next frame leaves only after the current one is acknowledged. No thread or callback
 * drives it; queuing, receiving and polling each read at most one incoming frame and then check
 * the ACK timer. Dropping the link discards the queue and the frame in flight, and the down flag
 * stays set until a matching ACK or received data shows that the terminal answers again.
 */
#include "agent/network/serial_link.h"

#include "agent/network/slip_codec.h"
#include "agent/network/slip_reader.h"
#include "agent/platform/connection.h"
#include "agent/platform/crc16.h"
#include "agent/platform/system.h"

TSerialLink::TSerialLink(TSlipReader* reader, ISystem* system)
    : reader_(reader), system_(system != nullptr ? system : &GetSystem()) {}

TSerialLink::~TSerialLink() {
    ackTimer_.reset();
    // The connection is reached through the reader, so it must be deleted while the reader still
    // exists.
    delete reader_->Connection();
    delete reader_;
}

bool TSerialLink::PortFailed() const {
    return reader_->PortFailed();
}

void TSerialLink::QueueLinkData(const TBuffer& bytes) {
    PollLink();
    if (bytes.Length() != 0) {
        transmitQueue_.push_back(bytes);
        queueLength_ += bytes.Length();
    }
    if (frameInFlight_.Length() == 0) {
        SendNextChunk();
    }
}

TBuffer TSerialLink::LinkReceive() {
    PollLink();
    TBuffer handed = receivedPayload_;
    if (handed.Length() != 0) {
        down_ = 0;
        receivedPayload_ = TBuffer();
    }
    return handed;
}

void TSerialLink::PollLink() {
    const TBuffer frame = reader_->ReadSlipFrame();
    // A frame is 3 header bytes, n payload bytes and a 2-byte CRC: with n = 10, anything under 15
    // bytes is ignored. HandleLinkFrame relies on this check for its reads.
    if (frame.Length() >= 5 && frame.Length() >= uint32_t{frame.Data()[2]} + 5) {
        HandleLinkFrame(frame);
    }
    // Checked after the frame, so that an ACK which has just come in stops or restarts the timer
    // first. A timeout does not resend; only a NAK does.
    if (ackTimer_ && ackTimer_->Expired() && queueLength_ != 0) {
        DropLink();
    }
}

void TSerialLink::DropLink() {
    down_ = 1;
    frameInFlight_ = TBuffer();
    transmitQueue_.clear();
    queueLength_ = 0;
    ackTimer_.reset();
}

bool TSerialLink::WriteSlipFrame(const TBuffer& bytes) {
    TBuffer wire;
    wire.AppendByte(kSlipEnd);
    wire.Append(SlipEncode(bytes));
    wire.AppendByte(kSlipEnd);
    const int32_t length = static_cast<int32_t>(wire.Length());
    const int32_t sent = reader_->Connection()->Send(wire.Data(), length);
    // Only a negative result marks the port as failed; a short write just returns false, on which
    // SendChunk drops the link.
    if (sent < 0) {
        reader_->SetPortFailed();
    }
    return sent == length;
}

bool TSerialLink::SendLinkFrame(const uint8_t header[3], const TBuffer& payload) {
    TBuffer frame(header, 3);
    frame.Append(payload);
    const uint16_t crc = Crc16Ccitt(frame.Data(), static_cast<int32_t>(frame.Length()));
    frame.AppendByte(static_cast<uint8_t>(crc >> 8));
    frame.AppendByte(static_cast<uint8_t>(crc & 0xFF));
    return WriteSlipFrame(frame);
}

void TSerialLink::SendAckNak(uint8_t kind, uint8_t sequence) {
    const uint8_t header[3] = {kind, sequence, 0};
    SendLinkFrame(header, TBuffer());
}

TBuffer TSerialLink::TakeFromQueue(uint32_t count) {
    TBuffer taken;
    while (count != 0 && !transmitQueue_.empty()) {
        TBuffer& front = transmitQueue_.front();
        // Copied before pop_front, which destroys the element front refers to. With pieces of 100
        // and 300 bytes and a count of 255, the loop takes 100, then 155, and leaves 145 queued.
        TBuffer piece = front;
        if (front.Length() <= count) {
            transmitQueue_.pop_front();
        } else {
            piece = front.Slice(0, count);
            front = front.Slice(count, TBuffer::kToEnd);
        }
        count -= piece.Length();
        if (taken.Length() == 0) {
            taken = piece;  // shares the piece's storage: no copy for a single piece
        } else {
            taken.Append(piece);
        }
    }
    queueLength_ -= taken.Length();
    return taken;
}

void TSerialLink::SendNextChunk() {
    frameInFlight_ = TBuffer();
    if (queueLength_ == 0) {
        ackTimer_.reset();
        return;
    }
    ++sequence_;
    // SendChunk counts down from 3: the first send leaves 2, two NAKs can each cause a resend, and
    // a third NAK drops the link.
    retriesLeft_ = kTransmissions;
    frameInFlight_ = TakeFromQueue(queueLength_ < kMaxPayload ? queueLength_ : kMaxPayload);
    SendChunk();
}

void TSerialLink::SendChunk() {
    ackTimer_.reset();
    ackTimer_.reset(system_->NewTimer(kAckTimeoutMs));
    --retriesLeft_;
    const uint8_t header[3] = {kData, sequence_, static_cast<uint8_t>(frameInFlight_.Length())};
    if (!SendLinkFrame(header, frameInFlight_)) {
        DropLink();
    }
}

void TSerialLink::HandleLinkFrame(const TBuffer& frame) {
    const uint8_t* bytes = frame.Data();
    const uint8_t kind = bytes[0];
    const uint8_t sequence = bytes[1];
    const uint32_t n = bytes[2];
    if (kind == kAck) {
        if (sequence == sequence_) {
            down_ = 0;
            SendNextChunk();
        }
    } else if (kind == kNak) {
        if (sequence == sequence_) {
            if (retriesLeft_ != 0) {
                SendChunk();
            } else {
                DropLink();
            }
        }
    } else if (kind == kData) {
        // The CRC covers header and payload: for n = 2 that is bytes 0 to 4, with the carried
        // value in bytes 5 and 6, high byte first.
        const uint16_t crc = Crc16Ccitt(bytes, static_cast<int32_t>(3 + n));
        const uint16_t carried = static_cast<uint16_t>((bytes[3 + n] << 8) | bytes[4 + n]);
        if (crc == carried) {
            SendAckNak(kAck, sequence);
            receivedPayload_.Append(frame.Slice(3, n));
        } else {
            SendAckNak(kNak, sequence);
        }
    }
}
