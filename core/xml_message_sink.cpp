/*
 * Routes each diagnostic to a stream and to the calling thread's innermost sink, and remembers
 * whether the stream's line is still open.
 */
#include "core/xml_message_sink.h"

namespace {

thread_local const XmlMessageSink* currentSink = nullptr;
// The stream whose last diagnostic ended without a line break (null: none).
std::FILE* openLine = nullptr;

}  // namespace

ScopedXmlMessageSink::ScopedXmlMessageSink(XmlMessageSink sink)
    : sink_(std::move(sink)), previous_(currentSink) {
    // Points into this object, so scopes on a thread must end in reverse order of creation.
    currentSink = &sink_;
}

ScopedXmlMessageSink::~ScopedXmlMessageSink() {
    currentSink = previous_;
}

void ReportXmlMessage(std::FILE* stream, const XmlMessage& message) {
    // An empty text leaves the open-line state alone but still reaches the sink.
    if (!message.text.empty()) {
        std::fputs(message.text.c_str(), stream);
        std::fflush(stream);
        openLine = message.text.back() == '\n' ? nullptr : stream;
    }
    ReportXmlMessageToSink(message);
}

void ReportXmlMessageToSink(const XmlMessage& message) {
    // An empty function installed as the sink silences the outer one for its scope.
    if (currentSink != nullptr && *currentSink) {
        (*currentSink)(message);
    }
}

void EndOpenXmlMessageLine(std::FILE* stream) {
    if (openLine == stream && stream != nullptr) {
        std::fputc('\n', stream);
        std::fflush(stream);
        openLine = nullptr;
    }
}
