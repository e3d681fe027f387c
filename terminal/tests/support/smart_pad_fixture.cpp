/*
 * Puts the protocol object on a scripted serial line and plays the far end from a queue of
 * answers. Each request the engine writes runs the line's write hook, which schedules the next
 * answer on the fake clock; the query methods later sort the recorded writes into requests and
 * handshakes.
 */
#include "terminal/tests/support/smart_pad_fixture.h"

namespace {
bool IsHandshake(const WireBytes& write) {
    return write.size() == 1 && (write[0] == kWireAck || write[0] == kWireNak);
}
}  // namespace

SmartPadFixture::SmartPadFixture() : clock_(5000) {
    line_ = std::make_shared<ScriptedLine>(clock_);
    // The factory holds its own share of the line, so each device it makes works on the same
    // script.
    auto line = line_;
    pad_ = std::make_unique<TSmartPad>(
        [line] { return std::make_unique<ScriptedSerialDevice>(line); });
    line_->onWrite = [this](ScriptedLine& line, const WireBytes& written) {
        if (IsHandshake(written) || answers_.empty()) {
            return;
        }
        const WireBytes answer = answers_.front();
        answers_.pop_front();
        line.Deliver(answer, answerDelayMs_);
    };
}

void SmartPadFixture::OpenBinary(uint32_t baud) {
    pad_->Setup(1, baud, TFraming::Binary);
    pad_->Connector->Open();
}

void SmartPadFixture::OpenAscii() {
    pad_->Setup(1, 9600, TFraming::Ascii);
    pad_->Connector->Open();
}

void SmartPadFixture::Answer(std::vector<WireBytes> answers) {
    // Replaces whatever is left of an earlier script instead of adding to it.
    answers_.assign(answers.begin(), answers.end());
}

std::vector<WireBytes> SmartPadFixture::Requests() const {
    std::vector<WireBytes> requests;
    for (const WireBytes& w : line_->writes) {
        if (!IsHandshake(w)) {
            requests.push_back(w);
        }
    }
    return requests;
}

std::vector<WireBytes> SmartPadFixture::DecodedRequests() const {
    std::vector<WireBytes> decoded;
    for (const WireBytes& w : Requests()) {
        auto bytes = DecodeHexFrame(w);
        // A frame that does not decode keeps its place as an empty entry, so indexes match those
        // of Requests().
        decoded.push_back(bytes ? *bytes : WireBytes{});
    }
    return decoded;
}

std::string SmartPadFixture::Handshakes() const {
    std::string text;
    for (const WireBytes& w : line_->writes) {
        if (IsHandshake(w)) {
            text += w[0] == kWireAck ? 'A' : 'N';
        }
    }
    return text;
}
