/*
 * Cuts frames out of a byte stream: bytes before an END are skipped, those after it gather still
 * escaped in rawFrame_, and the next END has them decoded and returned.
 */
#include "agent/network/slip_reader.h"

#include "agent/network/slip_codec.h"
#include "agent/platform/connection.h"

TSlipReader::TSlipReader(IConnection* connection) : connection_(connection) {}

TBuffer TSlipReader::ReadSlipFrame() {
    for (uint32_t budget = kReadBudget; budget > 0; --budget) {
        uint8_t byte = 0;
        const int32_t got = connection_->Receive(&byte, 1);
        if (got <= 0) {
            if (got < 0) {
                portFailed_ = true;
            }
            break;
        }
        if (byte == kSlipEnd) {
            // An END with nothing gathered opens the frame anew instead of closing an empty one,
            // so C0 C0 41 C0 yields 41.
            if (inFrame_ && rawFrame_.Length() != 0) {
                // The closing END does not open the next frame; that one needs an END of its own.
                inFrame_ = 0;
                TBuffer decoded = SlipDecode(rawFrame_);
                rawFrame_ = TBuffer();
                return decoded;
            }
            inFrame_ = 1;
        } else if (inFrame_) {
            if (rawFrame_.Length() >= kMaxRawFrame) {
                // Longer than any valid frame: drop it and wait for the next END.
                rawFrame_ = TBuffer();
                inFrame_ = 0;
            } else {
                rawFrame_.AppendByte(byte);
            }
        }
    }
    return TBuffer();
}
