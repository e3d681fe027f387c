#pragma once

#include <cstdint>

#include "agent/platform/buffer.h"

class IConnection;

// Collects SLIP frames from the COM-port connection, one byte per Receive. The state survives
// between calls, so a frame may arrive over any number of them.
class TSlipReader {
  public:
    // Largest valid frame between its END bytes: 260 frame bytes, each possibly escaped.
    static constexpr uint32_t kMaxRawFrame = 520;
    // Bytes looked at per call: a little more than two maximal frames, so that a steady stream
    // of noise still hands control back to the work loop.
    static constexpr uint32_t kReadBudget = 1100;

    explicit TSlipReader(IConnection* connection);
    TSlipReader(const TSlipReader&) = delete;
    TSlipReader& operator=(const TSlipReader&) = delete;

    // The next complete frame, decoded, or an empty buffer when none is complete yet.
    TBuffer ReadSlipFrame();

    IConnection* Connection() const { return connection_; }
    // Set once a Receive reported the port closed or failed (unplugged adapter, hang-up).
    bool PortFailed() const { return portFailed_; }
    void SetPortFailed() { portFailed_ = true; }

  private:
    uint8_t inFrame_ = 0;
    IConnection* connection_;
    TBuffer rawFrame_;
    bool portFailed_ = false;
};
