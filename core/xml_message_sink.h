#pragma once
// Where the XML parameter-file reader and writer send their diagnostics besides the standard
// streams they write them to: a caller that shows the reason of a failure to its user installs
// a sink for the duration of the call. The streams get the same texts whether a sink is installed
// or not.

#include <cstdio>
#include <functional>
#include <string>

struct XmlMessage {
    std::string text;     // the diagnostic as the stream gets it (a line break only where it has one)
    int systemError = 0;  // the errno value behind a failed file operation, else 0
    bool warning = false; // reading goes on after it
    int xmlLine = 0;      // the line of a file that does not load as XML (its error name is the text)
};

using XmlMessageSink = std::function<void(const XmlMessage&)>;

// Installs the sink on the calling thread until the scope ends; the previous one comes back.
class ScopedXmlMessageSink {
  public:
    explicit ScopedXmlMessageSink(XmlMessageSink sink);
    ~ScopedXmlMessageSink();
    ScopedXmlMessageSink(const ScopedXmlMessageSink&) = delete;
    ScopedXmlMessageSink& operator=(const ScopedXmlMessageSink&) = delete;

  private:
    XmlMessageSink sink_;
    const XmlMessageSink* previous_;
};

// Writes the diagnostic to the stream and hands it to the installed sink.
void ReportXmlMessage(std::FILE* stream, const XmlMessage& message);
// Hands the message to the installed sink only (details no stream ever carried).
void ReportXmlMessageToSink(const XmlMessage& message);

// Most diagnostics end without a line break; a caller about to write its own line on the same
// stream ends the open one first.
void EndOpenXmlMessageLine(std::FILE* stream);
