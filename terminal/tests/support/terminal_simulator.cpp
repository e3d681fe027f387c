/*
 * Plays a terminal or a PIN pad on the master end of a pseudo-terminal, so that an engine can talk
 * to it through the slave path as through a serial port. One thread reads the line and feeds each
 * byte to the framing of the chosen personality; a complete frame is checked, logged, matched
 * against scripted faults and answered on that same thread. The mutex is held while a byte is
 * handled, answer included, and the test-side methods take it too, so they see the state between
 * bytes and wait while an answer or a scripted delay is running.
 */
#include "terminal/tests/support/terminal_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "terminal/tests/support/served_log.h"

namespace {

constexpr size_t kMaxRequest = 4096;

uint32_t BaudOf(speed_t code) {
    switch (code) {
        case B9600:
            return 9600;
        case B115200:
            return 115200;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        default:
            return 0;
    }
}

}  // namespace

TerminalSimulator::TerminalSimulator(Options options)
    : options_(options), speed_(options.personality == Personality::PinPad ? 9600 : options.speed) {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    slavePath_ = name;
    // Without blocking, Run gets control back when a read finds nothing, and Send can retry when
    // the line's buffer is full.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Holding the slave open keeps the line's settings while the engine reopens the port.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    tcsetattr(slave_, TCSANOW, &raw);
    thread_ = std::thread([this] { Run(); });
}

TerminalSimulator::~TerminalSimulator() {
    // The thread ends before the descriptors close, so it cannot use a closed one; the 10 ms poll
    // limit lets an idle thread notice stop_ soon.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    close(slave_);
    close(master_);
}

void TerminalSimulator::Run() {
    uint8_t buffer[512];
    while (!stop_) {
        pollfd waitFor{master_, POLLIN, 0};
        const int ready = poll(&waitFor, 1, 10);
        if (ready <= 0 || (waitFor.revents & POLLIN) == 0) {
            // An event without input, such as a hang-up, makes poll return at once; the pause
            // keeps the loop from spinning.
            if (ready > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            continue;
        }
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // On a paced line a byte has arrived only one byte time after the one before it.
        const auto byteTime = options_.paced ? ByteTime() : std::chrono::nanoseconds(0);
        auto arrival = std::chrono::steady_clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            if (options_.paced) {
                // Spreads out bytes that were read together: at 9600 baud, three of them are fed
                // about 1, 2 and 3 ms after the read. Taking lastArrival_ when it is later keeps
                // the spacing across reads.
                arrival = std::max(arrival, lastArrival_) + byteTime;
                std::this_thread::sleep_until(arrival);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            lastArrival_ = options_.paced ? arrival : std::chrono::steady_clock::now();
            answered_ = false;
            ++stats_.received;
            Feed(buffer[i]);
        }
    }
}

// Counts ten bits a byte, which gives 1,041,666 ns at 9600 baud. The minimum of 1 avoids a
// division by zero when the line speed is unknown.
std::chrono::nanoseconds TerminalSimulator::ByteTime() const {
    const uint32_t speed = std::max<uint32_t>(LineSpeed(), 1);
    return std::chrono::nanoseconds(10 * 1000000000LL / speed);
}

// On Linux the master reports the settings of the slave side, so this is the speed the engine has
// set on the port, while speed_ is the one the simulated device listens at.
uint32_t TerminalSimulator::LineSpeed() const {
    termios settings{};
    if (tcgetattr(master_, &settings) != 0) {
        return 0;
    }
    return BaudOf(cfgetospeed(&settings));
}

void TerminalSimulator::Send(const WireBytes& bytes) {
    const auto start = std::chrono::steady_clock::now();
    // Only the first Send after a received byte adds to the answer time, measured from that byte;
    // a second one before the next byte does not count.
    if (!answered_) {
        answered_ = true;
        stats_.answerTime += std::max<std::chrono::nanoseconds>(start - lastArrival_, {});
    }
    stats_.sent += bytes.size();
    const auto byteTime = options_.paced ? ByteTime() : std::chrono::nanoseconds(0);
    size_t written = 0;
    // A non-blocking write may take only part of the bytes, so each round goes on from written.
    // The try limit ends the loop when nobody drains the line, and the bytes left over are
    // dropped.
    for (int tries = 0; written < bytes.size() && tries < 100000; ++tries) {
        // Paced: only the bytes that have crossed the line by now are written.
        size_t due = bytes.size();
        if (options_.paced) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // With 1 ms a byte and 4 bytes written, 5.3 ms after the start makes 5 due, so one
            // more goes out; the next round sleeps until the 6 ms mark.
            due = std::min(bytes.size(), static_cast<size_t>(elapsed / byteTime));
            if (due <= written) {
                std::this_thread::sleep_until(start + byteTime * static_cast<int64_t>(written + 1));
                continue;
            }
        }
        const ssize_t n = write(master_, bytes.data() + written, due - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Decides whether a request meets a scripted fault. One aimed at its command wins and leaves the
// queue untouched; queued says whether the request may take from the queue at all.
bool TerminalSimulator::TakeFault(const std::string& command, bool queued, ScriptedFault& fault) {
    auto hit = targeted_.end();
    for (auto it = targeted_.begin(); it != targeted_.end(); ++it) {
        // Each entry for the command counts down, even after a hit, so all of them count the same
        // requests. An entry at 2 goes to 1 on the first request and fires at 0 on the second. If
        // two come due together, the earlier fires now and the other at the next such request.
        if (it->command == command && --it->remaining <= 0 && hit == targeted_.end()) {
            hit = it;
        }
    }
    if (hit != targeted_.end()) {
        fault = hit->fault;
        targeted_.erase(hit);
    } else if (queued && !faults_.empty()) {
        fault = faults_.front();
        faults_.pop_front();
    } else {
        return false;
    }
    // A Pass entry is used up without causing a fault, so a queue can let one request through
    // before a later one fails.
    return fault.fault != Fault::Pass;
}

void TerminalSimulator::Feed(uint8_t byte) {
    if (options_.personality == Personality::Terminal) {
        FeedBinary(byte);
    } else {
        FeedAscii(byte);
    }
}

// ---- terminal: binary framing

void TerminalSimulator::FeedBinary(uint8_t byte) {
    // A start byte begins a new frame even inside an unfinished one, so a frame cut short does not
    // spoil the next.
    if (byte == kWireStx) {
        frame_.assign(1, byte);
        inFrame_ = true;
        return;
    }
    if (!inFrame_) {
        return;
    }
    frame_.push_back(byte);
    if (frame_.size() > 2 * kMaxRequest) {
        inFrame_ = false;
        frame_.clear();
        return;
    }
    const size_t size = frame_.size();
    if (size >= 2 && frame_[size - 1] == kWireEtx && frame_[size - 2] == kWireEtx) {
        inFrame_ = false;
        HandleBinaryFrame();
    }
}

// Gathers a request that may come in several frames. The first slice holds the command and a
// two-byte length, low byte first; requestExpected_ stays non-zero until all bytes are in. Length
// bytes 2C 01 mean 300, so 303 bytes are awaited, the three leading ones counted.
void TerminalSimulator::HandleBinaryFrame() {
    const uint32_t lineSpeed = LineSpeed();
    const auto slice = DecodeHexFrame(frame_);
    // The slices gathered so far stay as they are, so the sender can repeat the one that was not
    // understood.
    if (!slice || lineSpeed != speed_) {
        // Garbled, or sent at another speed: a real terminal would not understand it.
        log_.push_back(
            {lineSpeed, false, slice && !slice->empty() ? (*slice)[0] : uint8_t{0}, {}, {}});
        return;
    }
    if (requestExpected_ == 0) {
        if (slice->size() < 3) {
            return;
        }
        request_ = *slice;
        requestExpected_ = 3 + static_cast<size_t>((*slice)[1] | ((*slice)[2] << 8));
    } else {
        request_.insert(request_.end(), slice->begin(), slice->end());
    }
    if (request_.size() < requestExpected_) {
        SendBlock(ReplyBlock(0, 0, {}), true);  // each slice is answered
        return;
    }
    // Copied and reset before handling, so the next request starts afresh even when a fault leaves
    // this one unanswered.
    const WireBytes request = request_;
    request_.clear();
    requestExpected_ = 0;
    HandleBinaryRequest(request, lineSpeed);
}

// Logs the request, applies a fault, then runs the command. Silence, Nak and Status return before
// the command runs, so no parameters, keys or speed change; Delay and BadCheck let it take effect.
void TerminalSimulator::HandleBinaryRequest(const WireBytes& request, uint32_t lineSpeed) {
    const uint8_t command = request[0];
    const WireBytes payload(request.begin() + 3, request.end());
    ScriptedFault fault{};
    // 0x26 fetches the rest of a long reply, and how many of these follow depends on its size;
    // keeping them off the queue lets queued faults line up with the other requests. A targeted
    // fault can still hit one.
    const bool faulty = TakeFault(HexOf(&command, 1), command != 0x26, fault);
    log_.push_back({lineSpeed, !(faulty && fault.fault == Fault::Silence), command, payload, {}});
    if (faulty) {
        switch (fault.fault) {
            case Fault::Pass:
                break;
            case Fault::Delay:
                std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
                break;
            case Fault::Silence:
            case Fault::Nak:
                return;
            case Fault::BadCheck:
                badCheckOnReply_ = true;
                break;
            case Fault::Status: {
                const WireBytes ext{static_cast<uint8_t>(fault.extended),
                                    static_cast<uint8_t>(fault.extended >> 8)};
                // Only status 14 carries the extended code, low byte first: 0x0123 becomes the
                // bytes 23 and 01.
                AnswerBinary(fault.status, fault.status == 14 ? ext : WireBytes{});
                return;
            }
        }
    }
    switch (command) {
        case 0x50:
            AnswerBinary(status_, status_ == 14 ? WireBytes{static_cast<uint8_t>(extended_),
                                                            static_cast<uint8_t>(extended_ >> 8)}
                                                : WireBytes{});
            return;
        case 0x15:
            AnswerBinary(0, {});
            if (payload.size() == 6) {
                // From the next frame on, only the new speed is understood: until the engine sets
                // its port to match, its frames are logged but not answered.
                speed_ = payload[5] == 9 ? 115200 : 9600;  // after the answer
            }
            return;
        case 0xEA:
            if (payload.empty()) {
                parameters_.clear();
                ++startPackets_;
            } else {
                parameters_.insert(parameters_.end(), payload.begin(), payload.end());
            }
            AnswerBinary(0, {});
            return;
        case 0xA5: {
            // A first byte of 0 rewinds the reading. With 250 bytes stored and a readChunk of 100,
            // the replies carry 100, 100 and 50 bytes, then none unless endlessParameters starts
            // the set again.
            if (!payload.empty() && payload[0] == 0) {
                readOffset_ = 0;
            }
            if (options_.endlessParameters && readOffset_ >= parameters_.size()) {
                readOffset_ = 0;  // the same set again, never an empty reply
            }
            const size_t take = std::min(options_.readChunk, parameters_.size() - readOffset_);
            const WireBytes chunk(parameters_.begin() + static_cast<long>(readOffset_),
                                  parameters_.begin() + static_cast<long>(readOffset_ + take));
            readOffset_ += take;
            AnswerBinary(0, chunk);
            return;
        }
        case 0xA7:
            if (!payload.empty() && payload[0] == 0) {
                logIndex_ = 0;
                lastLogStart_ = payload;
                // When records are set, each new search cuts its blocks afresh and replaces those
                // given through SetLogBlocks; otherwise the given blocks are served whatever
                // period or mask was asked for.
                if (logRecords_) {
                    logBlocks_ = ServedLogBlocks(*logRecords_, payload);
                }
            }
            if (logIndex_ < logBlocks_.size()) {
                AnswerBinary(0, logBlocks_[logIndex_++]);
            } else {
                AnswerBinary(0, {});
            }
            return;
        case 0xA2: {
            WireBytes data = Text("*" + terminalSerial_);
            data.resize(16, 0);
            AnswerBinary(0, data);
            return;
        }
        case 0xE9:
            if (payload.size() == 18) {
                keys_["E9:" + HexOf(payload.data(), 1)] =
                    HexOf(payload.data() + 1, 16) + "/" + std::to_string(payload[17]);
            }
            AnswerBinary(0, {});
            return;
        case 0x26:
            if (!pendingReply_.empty()) {
                const size_t take = std::min(options_.blockData, pendingReply_.size());
                const WireBytes block(pendingReply_.begin(),
                                      pendingReply_.begin() + static_cast<long>(take));
                pendingReply_.erase(pendingReply_.begin(),
                                    pendingReply_.begin() + static_cast<long>(take));
                SendBlock(block, false);
            } else {
                SendBlock({}, false);
            }
            return;
        case 0x14:
            AnswerBinary(0, {});
            return;
        default:
            AnswerBinary(1, {});
            return;
    }
}

// Sends the first block with the status and the length of the whole reply, and keeps the rest for
// 0x26 requests. With a blockData of 100, 250 bytes go out as 100 now, then 100 and 50 on request.
// A new answer discards any rest not yet fetched.
void TerminalSimulator::AnswerBinary(uint8_t status, const WireBytes& data) {
    const size_t first = std::min(options_.blockData, data.size());
    pendingReply_.assign(data.begin() + static_cast<long>(first), data.end());
    SendBlock(ReplyBlock(status, static_cast<int>(data.size()),
                         WireBytes(data.begin(), data.begin() + static_cast<long>(first))),
              true);
}

void TerminalSimulator::SendBlock(const WireBytes& block, bool) {
    WireBytes frame = HexFrame(block);
    if (badCheckOnReply_) {
        badCheckOnReply_ = false;
        // The check stands just before the two end bytes. Writing '1' over a '0', and '0' over
        // anything else, is sure to change its last character, so the frame keeps its shape but
        // fails the check.
        uint8_t& check = frame[frame.size() - 3];
        check = check == '0' ? '1' : '0';
    }
    Send(frame);
}

// ---- PIN pad: ASCII framing

void TerminalSimulator::FeedAscii(uint8_t byte) {
    byte &= 0x7F;  // a 7E1 line carries seven data bits; the pty carries no parity
    // State 2 waits for the check byte and is tested first, because that byte may happen to equal
    // a start or end byte.
    if (asciiState_ == 2) {
        asciiFrame_.push_back(byte);
        asciiState_ = 0;
        HandleAsciiFrame(LineSpeed());
        return;
    }
    if (asciiState_ == 1) {
        if (byte == kWireEtx || byte == kWireSo) {
            asciiState_ = 2;
        }
        asciiFrame_.push_back(byte);
        if (asciiFrame_.size() > kMaxRequest) {
            asciiState_ = 0;
        }
        return;
    }
    switch (byte) {
        case kWireStx:
        case kWireSi:
            asciiState_ = 1;
            asciiStart_ = byte;
            asciiFrame_.assign(1, byte);
            return;
        case kWireAck:
            // The first ACK after a reply is met with EOT; repeated ones, or an ACK that follows
            // no reply, are ignored.
            if (awaitingAck_) {
                awaitingAck_ = false;
                Send({kWireEot});
            }
            return;
        case kWireNak:
            if (awaitingAck_ && replyResends_ < 3) {
                ++replyResends_;
                Send(lastAsciiReply_);
            }
            return;
        default:
            return;
    }
}

void TerminalSimulator::HandleAsciiFrame(uint32_t lineSpeed) {
    const WireBytes& f = asciiFrame_;
    const std::string text(f.begin() + 1, f.end() - 2);
    const bool checkOk = Lrc(f, 1, f.size() - 1) == f.back();
    if (!checkOk || lineSpeed != speed_) {
        log_.push_back({lineSpeed, false, 0, {}, text});
        if (!checkOk && options_.nakOnBadCheck && lineSpeed == speed_) {
            Send({kWireNak});
        }
        return;
    }
    ScriptedFault fault{};
    const bool faulty = TakeFault(text.substr(0, 2), true, fault);
    log_.push_back({lineSpeed, !(faulty && fault.fault == Fault::Silence), 0, {}, text});
    if (faulty && fault.fault == Fault::Silence) {
        return;
    }
    if (faulty && fault.fault == Fault::Nak) {
        Send({kWireNak});
        return;
    }
    if (faulty && fault.fault == Fault::Delay) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    }
    // Assigned on each request, not just set on a fault: the bare ACK to 72 does not use the flag
    // up, and it would otherwise damage the reply to a later request.
    badCheckOnReply_ = faulty && fault.fault == Fault::BadCheck;
    const char statusChar =
        faulty && fault.fault == Fault::Status ? static_cast<char>(fault.status) : '0';
    if (asciiStart_ == kWireStx && text == "72") {
        Send({kWireAck});  // the presence check needs no data
        return;
    }
    const std::string command = text.substr(0, 2);
    if (command == "06") {
        AnswerAscii("06" + pinPadSerial_);
    } else if (command == "05" && text.size() > 2) {
        pinPadSerial_ = text.substr(2);
        AnswerAscii(text);
    } else if (command == "18") {
        AnswerAscii("18" + setting_);
    } else if (command == "17" && text.size() == 5) {
        setting_ = text.substr(2);
        AnswerAscii(std::string("17") + statusChar);
    } else if (command == "02" && text.size() >= 3) {
        keys_[std::string(1, text[2])] = text.substr(3);
        // 19 characters are the command, one character that names the entry and 16 more, and are
        // echoed whole. Any other length, or a scripted status other than '0', gets 02 and the
        // status character.
        if (text.size() == 3 + 16 && statusChar == '0') {
            AnswerAscii(text);  // a single-length key is confirmed by its echo
        } else {
            AnswerAscii(std::string("02") + statusChar);
        }
    } else {
        AnswerAscii(command + "9");
    }
}

// Sends ACK and the framed reply in one go, then expects the engine's ACK or NAK. Only the framed
// part is kept, so a resend goes out without the leading ACK, and each new reply starts its count
// of resends at zero.
void TerminalSimulator::AnswerAscii(const std::string& text) {
    lastAsciiReply_ = AsciiFrame(kWireSi, text, kWireSo);
    if (badCheckOnReply_) {
        badCheckOnReply_ = false;
        lastAsciiReply_.back() ^= 0x01;
    }
    awaitingAck_ = true;
    replyResends_ = 0;
    Send(WireBytes{kWireAck} + lastAsciiReply_);
}

// ---- state for tests

void TerminalSimulator::QueueFault(ScriptedFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

// nth counts matching requests from this call on, so 1 hits the next one. The command is stored as
// hex text, the form in which HandleBinaryRequest looks it up.
void TerminalSimulator::TargetFault(uint8_t command, int nth, ScriptedFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    targeted_.push_back({HexOf(&command, 1), nth, fault});
}

void TerminalSimulator::TargetFault(const std::string& asciiCommand, int nth, ScriptedFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    targeted_.push_back({asciiCommand.substr(0, 2), nth, fault});
}

void TerminalSimulator::SetStatus(uint8_t status, uint16_t extended) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    extended_ = extended;
}

// Changes only the speed at which requests are understood; the settings of the line itself stay as
// they are.
void TerminalSimulator::SetSpeed(uint32_t speed) {
    std::lock_guard<std::mutex> lock(mutex_);
    speed_ = speed;
}

uint32_t TerminalSimulator::Speed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

void TerminalSimulator::SetParameters(const WireBytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    parameters_ = bytes;
}

WireBytes TerminalSimulator::Parameters() {
    std::lock_guard<std::mutex> lock(mutex_);
    return parameters_;
}

int TerminalSimulator::StartPackets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return startPackets_;
}

void TerminalSimulator::SetLogBlocks(std::vector<WireBytes> blocks) {
    std::lock_guard<std::mutex> lock(mutex_);
    logBlocks_ = std::move(blocks);
}

void TerminalSimulator::SetLogRecords(WireBytes records) {
    std::lock_guard<std::mutex> lock(mutex_);
    logRecords_ = std::move(records);
}

WireBytes TerminalSimulator::LastLogStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastLogStart_;
}

// The stored number has exactly 12 characters: longer text is cut, shorter text is filled with '0'
// on the right, so "123" becomes "123000000000".
void TerminalSimulator::SetSerialNumber(const std::string& serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    terminalSerial_ = serial.substr(0, 12);
    terminalSerial_.resize(12, '0');
}

std::string TerminalSimulator::SerialNumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    return options_.personality == Personality::PinPad ? pinPadSerial_ : terminalSerial_;
}

void TerminalSimulator::SetPinPadSerialText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pinPadSerial_ = text;
}

void TerminalSimulator::SetSetting(const std::string& setting) {
    std::lock_guard<std::mutex> lock(mutex_);
    setting_ = setting;
}

std::string TerminalSimulator::Setting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return setting_;
}

// Returns a copy made under the lock. Entries from the binary command start with "E9:", while
// those from the PIN pad are named by a single character.
std::map<std::string, std::string> TerminalSimulator::Keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
}

std::vector<TerminalSimulator::Received> TerminalSimulator::Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

TerminalSimulator::LineStats TerminalSimulator::Stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

void TerminalSimulator::ResetLineStats() {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_ = {};
}

void TerminalSimulator::ClearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}
