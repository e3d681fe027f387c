#include "terminal/com_connector.h"

#include <algorithm>
#include <cstring>

#include "terminal/secure_wipe.h"
#include "terminal/terminal_link_error.h"

TComConnector::TComConnector() : TComConnector(CreatePosixSerialDevice()) {}

TComConnector::TComConnector(std::unique_ptr<ISerialDevice> device) : device_(std::move(device)) {}

TComConnector::~TComConnector() {
    Release();
}

void TComConnector::Configure(uint8_t port, uint32_t baud, bool ascii) {
    portNumber_ = port;
    baudRate_ = baud;
    byteSize_ = ascii ? 7 : 8;
    parity_ = ascii ? kParityEven : kParityNone;
    stopBits_ = 0;
    // Clears any earlier terminator, so SetFrameTerminator has to be called after Configure.
    terminatorLength_ = 0;
    InterByteTimeout = 2000;
}

void TComConnector::SetFrameTerminator(const uint8_t* bytes, int length) {
    // A negative length becomes 0, which means no terminator.
    terminatorLength_ = static_cast<uint8_t>(std::clamp(length, 0, kMaxTerminatorLength));
    if (terminatorLength_ > 0) {
        std::memcpy(terminator_, bytes, terminatorLength_);
    }
}

void TComConnector::Open() {
    state_ = kStateClosed;
    readIndex_ = writeIndex_ = 0;
    if (!ring_) {
        ring_ = std::make_unique<uint8_t[]>(kRingSize);
    }
    if (!device_->IsOpen() && !device_->Open(portNumber_)) {
        throw ETerminalLinkError(kPortOpenErrorText);
    }
    SerialLineSettings settings;
    settings.baudRate = baudRate_;
    settings.byteSize = byteSize_;
    settings.parity = parity_;
    settings.stopBits = stopBits_;
    if (!device_->Configure(settings)) {
        throw ETerminalLinkError(kPortOpenErrorText);
    }
    state_ = kStateOpen;
    if (!device_->PurgeRx()) {
        throw ETerminalLinkError(kPortOpenErrorText);
    }
}

void TComConnector::Write(const uint8_t* bytes, int16_t count) {
    if (count <= 0) {
        return;
    }
    if (!device_->Write(bytes, static_cast<size_t>(count))) {
        throw ETerminalLinkError(kPortWriteErrorText);
    }
}

bool TComConnector::ReadByte(uint8_t& byte) {
    if (!ring_) {
        throw ETerminalLinkError(kPortReadErrorText);
    }
    if (readIndex_ == writeIndex_) {
        // Never ask for the whole ring: a full ring would look empty.
        const size_t room = std::min<uint32_t>(kRingSize - writeIndex_, kRingSize - 1);
        const long got = device_->Read(ring_.get() + writeIndex_, room);
        if (got < 0) {
            throw ETerminalLinkError(kPortReadErrorText);
        }
        writeIndex_ = (writeIndex_ + static_cast<uint32_t>(got)) % kRingSize;
    }
    if (readIndex_ == writeIndex_) {
        return false;
    }
    byte = ring_[readIndex_];
    readIndex_ = (readIndex_ + 1) % kRingSize;
    return true;
}

void TComConnector::FlushRx() {
    if (!ring_) {
        throw ETerminalLinkError(kPortReadErrorText);
    }
    readIndex_ = writeIndex_ = 0;
    if (!device_->PurgeRx()) {
        throw ETerminalLinkError(kPortReadErrorText);
    }
}

void TComConnector::Close() {
    state_ = kStateClosed;
    Release();
}

bool TComConnector::IsFrameComplete(const uint8_t* bytes, int32_t count) const {
    // Compares only the last bytes received; the length test keeps the pointer from going before
    // the buffer.
    return terminatorLength_ != 0 && count >= terminatorLength_ &&
           std::memcmp(bytes + count - terminatorLength_, terminator_, terminatorLength_) == 0;
}

void TComConnector::Release() {
    readIndex_ = writeIndex_ = 0;
    if (ring_) {
        // Wipe before the reset, while the memory still belongs to the ring.
        SecureWipe(ring_.get(), kRingSize);  // it may hold a PIN pad's key echo
    }
    ring_.reset();
    if (device_) {
        device_->Close();
    }
}
