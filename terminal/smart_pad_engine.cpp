#include <algorithm>
#include <cstring>

#include "core/text_utils.h"
#include "terminal/binary_frame.h"
#include "terminal/mono_clock.h"
#include "terminal/secure_wipe.h"
#include "terminal/smart_pad.h"
#include "terminal/terminal_link_error.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kSo = 0x0E;
constexpr uint8_t kSi = 0x0F;
constexpr uint8_t kNak = 0x15;

constexpr uint8_t kCommandStatus = 0x50;
constexpr uint8_t kCommandSpeed = 0x15;
constexpr uint8_t kCommandAbort = 0x14;
constexpr uint8_t kCommandContinue = 0x26;

constexpr uint32_t kDefaultResponseTimeout = 4000;
constexpr uint32_t kSpeedResponseTimeout = 2500;
constexpr int kMaxIdlePasses = 3;
constexpr int kMaxNakResends = 3;
constexpr int32_t kAsciiStoreLimit = TSmartPad::kBufferSize - 1;

uint8_t SpeedCode(uint32_t baud) {
    return baud == 115200 ? 9 : 4;
}

// Results that show the device did not answer at this speed and framing.
bool IsLinkFailure(uint8_t result) {
    return result == TSmartPad::kNoReply || result == TSmartPad::kBadCheck ||
           result == TSmartPad::kMalformedReply || result == TSmartPad::kIncomplete;
}

}  // namespace

TSmartPad::TSmartPad() : TSmartPad(CreatePosixSerialDevice) {}

TSmartPad::TSmartPad(DeviceFactory deviceFactory) : deviceFactory_(std::move(deviceFactory)) {}

TSmartPad::~TSmartPad() {
    Connector.reset();
    WipeBuffers();
}

TComConnector& TSmartPad::Link() {
    if (!Connector) {
        throw ETerminalLinkError(kPortWriteErrorText);
    }
    return *Connector;
}

int32_t TSmartPad::ReplyLength() const {
    if (Mode == TFraming::Binary) {
        return std::clamp(replyLength_, 0, receivedTotal_);
    }
    return replyLength_;
}

void TSmartPad::Setup(uint8_t port, uint32_t baud, TFraming mode) {
    if (!reply_) {
        reply_ = std::make_unique<uint8_t[]>(kBufferSize);
        request_ = std::make_unique<uint8_t[]>(kBufferSize);
        frame_ = std::make_unique<uint8_t[]>(kMaxReplyFrame + 1);
    }
    Mode = mode;
    if (!Connector) {
        Connector = std::make_unique<TComConnector>(deviceFactory_());
    } else {
        Connector->Close();
    }
    Connector->Configure(port, baud, mode == TFraming::Ascii);
    if (Mode == TFraming::Binary) {
        const uint8_t terminator[] = {kEtx, kEtx};
        Connector->SetFrameTerminator(terminator, 2);
    }
    Connector->InterByteTimeout = kDefaultResponseTimeout;
}

uint32_t TSmartPad::AutoBaud(uint8_t port, uint32_t wanted, TFraming mode) {
    uint32_t probe = 9600;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Setup(port, probe, mode);
        Connector->Open();
        if (SetSpeed(SpeedCode(probe))) {
            if (probe == wanted) {
                return wanted;
            }
            SetSpeed(SpeedCode(wanted));
            Setup(port, wanted, mode);
            Connector->Open();
            if (SetSpeed(SpeedCode(wanted))) {
                return wanted;
            }
        }
        probe = probe == 115200 ? 9600 : 115200;
    }
    return 0;
}

bool TSmartPad::Connect(uint8_t port, uint32_t baud, TFraming mode) {
    if (Connector && currentSpeed_ != 0 && Connector->PortNumber() == port &&
        currentSpeed_ == baud && Mode == mode) {
        Connector->Open();
        return true;
    }
    currentSpeed_ = 0;
    currentSpeed_ = AutoBaud(port, baud, mode);
    return GetStatus();
}

bool TSmartPad::GetStatus() {
    if (Mode == TFraming::Binary) {
        SetBinaryRequest(kCommandStatus, nullptr, 0);
    } else {
        if (!request_) {
            throw ETerminalLinkError(kPortWriteErrorText);
        }
        expectData_ = 0;
        const uint8_t request[] = {kStx, '7', '2', kEtx};
        std::memcpy(request_.get(), request, sizeof request);
        requestLength_ = sizeof request;
    }
    Execute();
    if (ResultCode != 0 && IsLinkFailure(ResultCode)) {
        // A terminal that went back to another speed must be searched for again.
        currentSpeed_ = 0;
    }
    return ResultCode == 0;
}

bool TSmartPad::SetSpeed(uint8_t code) {
    if (Mode != TFraming::Binary) {
        ResultCode = kNotAvailable;
        return false;
    }
    const uint8_t payload[] = {0x3C, 0x3C, 0x04, 0x00, 0x00, code};
    SetBinaryRequest(kCommandSpeed, payload, sizeof payload);
    Link().ResponseTimeout = kSpeedResponseTimeout;
    Execute();
    return ResultCode == 0;
}

void TSmartPad::SetBinaryRequest(uint8_t command, const uint8_t* payload, int32_t count) {
    if (!request_) {
        throw ETerminalLinkError(kPortWriteErrorText);
    }
    command_ = command;
    if (count > 0) {
        std::memcpy(request_.get(), payload, static_cast<size_t>(count));
    }
    requestLength_ = count;
}

void TSmartPad::SetAsciiRequest(const char* text, size_t count) {
    if (!request_) {
        throw ETerminalLinkError(kPortWriteErrorText);
    }
    request_[0] = kSi;
    std::memcpy(request_.get() + 1, text, count);
    request_[1 + count] = kSo;
    requestLength_ = static_cast<int32_t>(count + 2);
    expectData_ = 1;
}

void TSmartPad::Execute() {
    Exchange();
    if (ResultCode == kMalformedReply || ResultCode == kBadCheck) {
        AbortExchange();
    }
}

void TSmartPad::AbortExchange() {
    if (Mode == TFraming::Binary) {
        // Its own exchange, never a nested Execute: a second bad frame must not recurse.
        SetBinaryRequest(kCommandAbort, nullptr, 0);
        Exchange();
    } else {
        SendByte(Link(), kNak);
    }
}

void TSmartPad::Exchange() {
    TComConnector& link = Link();
    // Every command sets its own time-out; one left behind by a port failure would make the
    // next exchange that sets none (the presence check) wait as long as a parameter load.
    struct ResetTimeoutOnExit {
        TConnector& link;
        ~ResetTimeoutOnExit() { link.ResponseTimeout = 0; }
    } resetTimeout{link};
    if (link.ResponseTimeout == 0) {
        link.ResponseTimeout = kDefaultResponseTimeout;
    }
    // Whatever came before the request is stale. Reading it out byte by byte would end only
    // after the port's read time-out, on every exchange.
    link.FlushRx();
    std::memset(reply_.get(), 0, 4);
    replyLength_ = 0;
    receivedTotal_ = 0;
    lastFrameLength_ = 0;
    ExtendedCode = 0;
    ResultCode = kIncomplete;
    int idlePasses = 0;
    while (ResultCode == kIncomplete) {
        const int32_t before = receivedTotal_;
        replyPosition_ = receivedTotal_;
        SendRequest();
        if (Mode != TFraming::Binary) {
            ReceiveAscii();
        }
        CheckFrame();
        if (Mode == TFraming::Binary && ResultCode == 0) {
            ParseReply();
        }
        if (ResultCode != kIncomplete) {
            break;
        }
        if (receivedTotal_ != before) {
            idlePasses = 0;
        } else if (++idlePasses >= kMaxIdlePasses) {
            replyLength_ = 0;
            break;
        }
    }
}

void TSmartPad::SendRequest() {
    if (Mode == TFraming::Binary) {
        SendBinaryRequest();
        return;
    }
    // The LRC covers everything after the start byte, the end byte included.
    const uint8_t check = XorChecksum(request_.get() + 1, requestLength_ - 1);
    request_[requestLength_++] = check;
    Link().Write(request_.get(), static_cast<int16_t>(requestLength_));
}

void TSmartPad::SendBinaryRequest() {
    TComConnector& link = Link();
    // ReadFrame() below waits by the inter-byte time-out, so the command's own time-out has to be
    // copied there.
    link.InterByteTimeout = link.ResponseTimeout;
    uint8_t* request = request_.get();
    // Source and target overlap, which memmove allows. The header is the command and the payload
    // length, low byte first: 300 bytes give 2C 01, and requestLength_ becomes 303.
    std::memmove(request + 3, request, static_cast<size_t>(requestLength_));
    request[0] = command_;
    request[1] = static_cast<uint8_t>(requestLength_ & 0xFF);
    request[2] = static_cast<uint8_t>((requestLength_ >> 8) & 0xFF);
    requestLength_ += 3;
    uint8_t frame[kMaxFrameBytes];
    for (int32_t offset = 0; offset < requestLength_; offset += kMaxSliceBytes) {
        const int32_t n = std::min<int32_t>(kMaxSliceBytes, requestLength_ - offset);
        const size_t size = BuildHexFrame(request + offset, static_cast<size_t>(n), frame);
        link.Write(frame, static_cast<int16_t>(size));
        lastRead_ = 0;
        // A frame is read after each slice, but the next read replaces it; the reply that gets
        // checked is the one following the last slice.
        link.ReadFrame(frame_.get(), lastRead_, kMaxReplyFrame, false);
    }
    SecureWipe(frame, sizeof frame);
}

// States: 0 waits for a start byte, 1 is inside the text, 2 expects the check byte and 9 follows
// an acknowledgement or a complete frame. The start byte is not stored, so text begins at
// reply_[0] and is followed by the end byte and check byte. One deadline covers the whole
// reception, and after a complete frame the loop still waits for EOT or that deadline.
void TSmartPad::ReceiveAscii() {
    TComConnector& link = Link();
    SetDeadline(link.ResponseTimeout, link.Deadline);
    uint8_t* stored = reply_.get();
    int32_t count = 0;
    int state = 0;
    int resends = 0;
    bool done = false;
    asciiFrameComplete_ = false;
    while (!done && !IsExpired(link.Deadline)) {
        uint8_t byte = 0;
        if (!link.ReadByte(byte)) {
            continue;
        }
        if ((state == 1 || state == 2) && count < kAsciiStoreLimit) {
            stored[count++] = byte;
        }
        // Handled before the switch because a check byte can have the value of a control
        // character.
        if (state == 2) {
            SendByte(link, kAck);
            state = 9;
            asciiFrameComplete_ = true;
            continue;
        }
        switch (byte) {
            case kStx:
            case kSi:
                state = 1;
                count = 0;
                asciiFrameComplete_ = false;
                break;
            case kEtx:
            case kSo:
                if (state == 1) {
                    state = 2;
                }
                break;
            case kAck:
                if (state == 0) {
                    if (count < kAsciiStoreLimit) {
                        stored[count++] = byte;
                    }
                    state = 9;
                    // When data is expected the acknowledgement is just a prelude: the next start
                    // byte resets count and drops it.
                    done = expectData_ == 0;
                } else {
                    count = 0;
                    state = 0;
                    asciiFrameComplete_ = false;
                    SendByte(link, kNak);
                }
                break;
            case kNak:
                count = 0;
                state = 0;
                asciiFrameComplete_ = false;
                // Three resends are allowed; the fourth NAK ends reception with nothing stored,
                // which CheckAsciiFrame() reports as kNoReply.
                if (resends < kMaxNakResends) {
                    ++resends;
                    link.Write(request_.get(), static_cast<int16_t>(requestLength_));
                } else {
                    done = true;
                }
                break;
            case kEot:
                done = true;
                break;
            default:
                break;
        }
    }
    replyLength_ = count;
}

void TSmartPad::CheckFrame() {
    if (Mode == TFraming::Binary) {
        CheckBinaryFrame();
    } else {
        CheckAsciiFrame();
    }
}

void TSmartPad::CheckBinaryFrame() {
    if (lastRead_ <= 0) {
        ResultCode = kNoReply;
        return;
    }
    uint8_t* frame = frame_.get();
    frame[lastRead_] = 0;
    const uint8_t* end = frame + lastRead_;
    const uint8_t* stx = std::find(static_cast<const uint8_t*>(frame), end, kStx);
    const uint8_t* etx = stx == end ? end : std::find(stx + 1, end, kEtx);
    // An end within two characters of the start leaves no room for the check.
    if (stx == end || etx == end || etx - stx < 3) {
        ResultCode = kMalformedReply;
        return;
    }
    // Between start and end lie 2n hex digits and two check digits. With the end nine places
    // behind the start, n is (9 - 3) / 2 = 3.
    const int32_t n = static_cast<int32_t>((etx - stx - 3) / 2);
    uint8_t check = 0;
    const char* text = reinterpret_cast<const char*>(stx);
    if (HexToBytes(reinterpret_cast<const char*>(etx) - 2, &check, 2) != 0 ||
        HexToBytes(text + 1, frame, static_cast<size_t>(2 * n)) != 0) {
        ResultCode = kMalformedReply;
        return;
    }
    lastFrameLength_ = n;
    ResultCode = (XorChecksum(frame, n) ^ 0x02) == check ? 0 : kBadCheck;
}

void TSmartPad::CheckAsciiFrame() {
    const uint8_t* stored = reply_.get();
    if (replyLength_ == 0) {
        ResultCode = kNoReply;
    } else if (expectData_ == 0 && stored[0] == kAck) {
        ResultCode = 0;
    } else if (!asciiFrameComplete_) {
        // Cut off by the deadline before its end byte and check byte arrived.
        ResultCode = kMalformedReply;
    } else if (XorChecksum(stored, replyLength_ - 1) == stored[replyLength_ - 1]) {
        ResultCode = 0;
        SendByte(Link(), kAck);
    } else {
        ResultCode = kMalformedReply;
    }
}

// Takes one decoded frame. The first carries a status byte and the total length, low byte first,
// before its data; once data has been stored, further frames are data throughout.
void TSmartPad::ParseReply() {
    const uint8_t* block = frame_.get();
    int32_t n = lastFrameLength_;
    if (receivedTotal_ == 0) {
        if (n < 3) {
            replyLength_ = 0;
            ResultCode = kMalformedReply;
            return;
        }
        ResultCode = block[0];
        replyLength_ = static_cast<int16_t>(block[1] | (block[2] << 8));
    }
    // Announced lengths from 0x8000 up turn negative in the 16-bit cast and are refused here,
    // before anything is copied.
    if (replyLength_ < 0 || replyLength_ > kBufferSize || replyLength_ < receivedTotal_) {
        replyLength_ = 0;
        ResultCode = kMalformedReply;
        return;
    }
    if (receivedTotal_ == 0) {
        n -= 3;
        block += 3;
    }
    // Data beyond the reply buffer lies beyond any total a reply may announce.
    const int32_t stored = std::min(n, kBufferSize - replyPosition_);
    std::memcpy(reply_.get() + replyPosition_, block, static_cast<size_t>(stored));
    receivedTotal_ += stored;
    ExtendedCode = (ResultCode == kTerminalError && n >= 2)
                       ? static_cast<uint16_t>(block[0] | (block[1] << 8))
                       : 0;
    // For 10 announced bytes and 6 stored, the next pass of Exchange() sends the continue command
    // with an empty payload and stores its data from index 6.
    if (ResultCode == 0 && receivedTotal_ < replyLength_) {
        ResultCode = kIncomplete;
        command_ = kCommandContinue;
        requestLength_ = 0;
    }
}

void TSmartPad::WipeBuffers() {
    // Setup() allocates the three buffers together, so testing one is enough. The destructor may
    // get here without Setup() having run.
    if (reply_) {
        SecureWipe(reply_.get(), kBufferSize);
        SecureWipe(request_.get(), kBufferSize);
        SecureWipe(frame_.get(), kMaxReplyFrame + 1);
    }
}
