#pragma once

// The terminal's side of the serial link and tunnel, written from the wire format alone and
// sharing no code with the agent, so that a mistake in the agent's codec is not mirrored here.
// Header-only so that the network and the program tests can both use it.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace peer {

using Bytes = std::vector<uint8_t>;

inline uint16_t Crc(const Bytes& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

// A whole link frame on the wire: END, escaped kind/seq/length/payload/CRC, END.
inline Bytes Frame(uint8_t kind, uint8_t seq, const Bytes& payload) {
    Bytes plain = {kind, seq, static_cast<uint8_t>(payload.size())};
    plain.insert(plain.end(), payload.begin(), payload.end());
    const uint16_t crc = Crc(plain);
    plain.push_back(static_cast<uint8_t>(crc >> 8));
    plain.push_back(static_cast<uint8_t>(crc));
    Bytes wire = {0xC0};
    for (uint8_t b : plain) {
        if (b == 0xC0) {
            wire.push_back(0xDB);
            wire.push_back(0xDC);
        } else if (b == 0xDB) {
            wire.push_back(0xDB);
            wire.push_back(0xDD);
        } else {
            wire.push_back(b);
        }
    }
    wire.push_back(0xC0);
    return wire;
}

inline Bytes Data(uint8_t seq, const Bytes& payload) {
    return Frame(0x41, seq, payload);
}
inline Bytes Ack(uint8_t seq) {
    return Frame(0x06, seq, {});
}
inline Bytes Nak(uint8_t seq) {
    return Frame(0x15, seq, {});
}

inline void PutU16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
inline void PutU32(Bytes& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

// A tunnel message: body length, type, id, payload.
inline Bytes Message(uint8_t type, uint32_t id, const Bytes& payload = {}) {
    Bytes out;
    PutU16(out, static_cast<uint32_t>(5 + payload.size()));
    out.push_back(type);
    PutU32(out, id);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Connect(uint32_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    Bytes payload = {a, b, c, d};
    PutU16(payload, port);
    return Message(1, id, payload);
}
inline Bytes Listen(uint32_t id, uint16_t port) {
    Bytes payload;
    PutU16(payload, port);
    return Message(2, id, payload);
}
inline Bytes Close(uint32_t id) {
    return Message(6, id);
}
inline Bytes SendData(uint32_t id, const Bytes& data) {
    return Message(8, id, data);
}
inline Bytes Reset() {
    return Message(9, 0);
}

struct Frame_ {
    uint8_t kind = 0;
    uint8_t seq = 0;
    Bytes payload;
    bool crcGood = false;
};

struct Msg {
    uint8_t type = 0;
    uint32_t id = 0;
    Bytes payload;

    uint32_t U32(size_t at) const {
        return payload.size() < at + 4 ? 0
                                       : (uint32_t{payload[at]} << 24) | (payload[at + 1] << 16) |
                                             (payload[at + 2] << 8) | payload[at + 3];
    }
    std::string Text() const { return std::string(payload.begin(), payload.end()); }
};

// Splits wire bytes into decoded link frames.
class FrameSplitter {
  public:
    void Feed(const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = data[i];
            if (b == 0xC0) {
                if (!raw_.empty()) {
                    Finish();
                }
                continue;
            }
            if (escaped_) {
                raw_.push_back(b == 0xDC ? 0xC0 : 0xDB);
                escaped_ = false;
            } else if (b == 0xDB) {
                escaped_ = true;
            } else {
                raw_.push_back(b);
            }
        }
    }
    void Feed(const Bytes& bytes) { Feed(bytes.data(), bytes.size()); }
    std::deque<Frame_> frames;

  private:
    void Finish() {
        Frame_ f;
        if (raw_.size() >= 5) {
            f.kind = raw_[0];
            f.seq = raw_[1];
            const size_t n = raw_[2];
            if (raw_.size() == n + 5) {
                f.payload.assign(raw_.begin() + 3, raw_.begin() + 3 + n);
                const Bytes covered(raw_.begin(), raw_.begin() + 3 + n);
                f.crcGood = Crc(covered) == ((raw_[3 + n] << 8) | raw_[4 + n]);
            }
        }
        frames.push_back(f);
        raw_.clear();
    }
    Bytes raw_;
    bool escaped_ = false;
};

// Splits the link's payload stream into tunnel messages.
class MessageSplitter {
  public:
    void Feed(const Bytes& bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        while (buffer_.size() >= 2) {
            const size_t body = (size_t{buffer_[0]} << 8) | buffer_[1];
            if (buffer_.size() < body + 2) {
                break;
            }
            Msg m;
            if (body >= 5) {
                m.type = buffer_[2];
                m.id = (uint32_t{buffer_[3]} << 24) | (buffer_[4] << 16) | (buffer_[5] << 8) |
                       buffer_[6];
                m.payload.assign(buffer_.begin() + 7, buffer_.begin() + 2 + body);
            }
            messages.push_back(m);
            buffer_.erase(buffer_.begin(), buffer_.begin() + 2 + body);
        }
    }
    std::deque<Msg> messages;

  private:
    Bytes buffer_;
};

// The terminal's link protocol: acknowledges every good DATA frame at once, sends its own
// stream one frame at a time and waits for the ACK before the next.
class Terminal {
  public:
    // Wire bytes from the agent; answers (ACKs, next frames) are appended to `toAgent`.
    void OnWire(const uint8_t* data, size_t n) {
        frames_.Feed(data, n);
        while (!frames_.frames.empty()) {
            Frame_ f = frames_.frames.front();
            frames_.frames.pop_front();
            ++framesSeen;
            if (f.kind == 0x41 && f.crcGood) {
                ++dataFrames;
                const Bytes ack = Ack(f.seq);
                toAgent.insert(toAgent.end(), ack.begin(), ack.end());
                received.Feed(f.payload);
            } else if (f.kind == 0x06 && inFlight_ && f.seq == seq_) {
                inFlight_ = false;
                SendNext();
            }
        }
    }
    void OnWire(const Bytes& bytes) { OnWire(bytes.data(), bytes.size()); }

    // Queues a tunnel message (or any payload bytes) for the agent.
    void Queue(const Bytes& payload) {
        queue_.insert(queue_.end(), payload.begin(), payload.end());
        if (!inFlight_) {
            SendNext();
        }
    }
    // Sends the frame in flight again (the agent's ACK was lost or never came).
    void Resend() {
        if (inFlight_) {
            const Bytes wire = Data(seq_, last_);
            toAgent.insert(toAgent.end(), wire.begin(), wire.end());
        }
    }
    bool Idle() const { return !inFlight_ && queue_.empty(); }
    size_t Queued() const { return queue_.size(); }

    Bytes toAgent;
    MessageSplitter received;
    int framesSeen = 0;
    int dataFrames = 0;

  private:
    void SendNext() {
        if (queue_.empty()) {
            return;
        }
        const size_t n = queue_.size() < 255 ? queue_.size() : 255;
        last_.assign(queue_.begin(), queue_.begin() + n);
        queue_.erase(queue_.begin(), queue_.begin() + n);
        ++seq_;
        inFlight_ = true;
        const Bytes wire = Data(seq_, last_);
        toAgent.insert(toAgent.end(), wire.begin(), wire.end());
    }

    FrameSplitter frames_;
    std::deque<uint8_t> queue_;
    Bytes last_;
    uint8_t seq_ = 0;
    bool inFlight_ = false;
};

}  // namespace peer
