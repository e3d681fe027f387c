#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <unordered_map>

#include "core/atomic_file.h"
#include "core/xml_file_printer.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_values.h"

namespace {

// The deepest element the XML library loads again, the root being depth 1.
constexpr int kMaxElementDepth = TINYXML2_MAX_ELEMENT_DEPTH - 2;

void Diagnose(const std::string& message, int systemError = 0) {
    ReportXmlMessage(stderr, XmlMessage{message, systemError});
}

// What the resolver says of a tag, as the writer uses it: a large set holds many items of each.
struct TTagWriting {
    uint8_t type = kXmlUntyped;
    int32_t rowWidth = 0;
    bool described = false;
    std::string comment;  // the name as comment text, when described
};

class TTagWritings {
  public:
    explicit TTagWritings(const ITagResolver* resolver) : resolver_(resolver) {}
    const TTagWriting& Of(uint32_t tag) {
        auto found = tags_.find(tag);
        if (found != tags_.end()) {
            return found->second;
        }
        TTagWriting writing;
        if (resolver_ != nullptr) {
            const FullTagInfo* info = resolver_->GetInfo(tag);
            writing.type = resolver_->GetType(tag);
            if (info != nullptr) {
                writing.rowWidth = info->rowWidth;
                writing.described = true;
                writing.comment = XmlCommentText(info->name);
            }
        }
        return tags_.emplace(tag, std::move(writing)).first->second;
    }

  private:
    const ITagResolver* resolver_;
    std::unordered_map<uint32_t, TTagWriting> tags_;
};

void WriteXmlValue(const TlvItem& item, TTagWritings& tags, tinyxml2::XMLPrinter& printer) {
    const TTagWriting& tag = tags.Of(item.tag);
    XmlValueText text = EncodeXmlValue(item.value.data, item.value.length, tag.type, tag.rowWidth);
    if (const char* name = XmlTypeName(text.type)) {
        printer.PushAttribute("type", name);
        if (text.type == kXmlUnsigned || text.type == kXmlHex) {
            printer.PushAttribute("length", text.length);
        }
    }
    if (tag.described) {
        printer.PushComment(tag.comment.c_str());
    }
    for (const std::string& row : text.rows) {
        printer.OpenElement("value");
        if (!row.empty()) {
            printer.PushText(row.c_str());
        }
        printer.CloseElement();
    }
}

// Zero bytes after the last item are padding and may be dropped. A tail of 00 00 passes, while 00
// 5A fails the save.
bool OnlyFillerFrom(const TlvBuffer& run, uint32_t offset) {
    for (uint32_t i = offset; i < run.length; ++i) {
        if (run.data[i] != 0) {
            return false;
        }
    }
    return true;
}

// One level of items, printed inside the element of depth depth. False when the run holds
// bytes that are no items (they would be lost) or nests deeper than the reader can load.
bool WriteXmlTags(const TlvBuffer& run, TTagWritings& tags, tinyxml2::XMLPrinter& printer,
                  int depth) {
    TlvBuffer level = run;
    level.cursor = 0;
    TlvItem item{};
    for (int found = TlvFirstItem(&level, &item); found; found = TlvNextItem(&level, &item)) {
        bool constructed = TlvIsConstructed(item.tag);
        if (depth + (constructed ? 1 : 2) > kMaxElementDepth) {
            return false;
        }
        printer.OpenElement("tag");
        char id[12];
        std::snprintf(id, sizeof id, "%X", item.tag);
        printer.PushAttribute("id", id);
        if (constructed) {
            if (!WriteXmlTags(item.value, tags, printer, depth + 1)) {
                return false;
            }
        } else {
            WriteXmlValue(item, tags, printer);
        }
        printer.CloseElement();
    }
    return OnlyFillerFrom(level, level.cursor);
}

// Prints the document straight into the file, which is replaced only when all of it was
// written; a failure at any step leaves the old file as it was.
uint8_t SaveDocument(const TlvBuffer* run, const ITagResolver* resolver, const std::string& path) {
    TAtomicFileWriter file;
    if (const int error = file.Open(path); error != 0) {
        Diagnose("Cannot save xml file '" + path + "'", error);
        return kXmlSaveFailed;
    }
    TXmlFilePrinter printer(file);
    printer.OpenElement(kXmlRootName);
    char version[24];
    std::snprintf(version, sizeof version, "%d.%d", kXmlVersionMajor, kXmlVersionMinor);
    printer.PushAttribute("version", version);
    TTagWritings tags(resolver);
    const bool complete = run == nullptr || WriteXmlTags(*run, tags, printer, 1);
    printer.CloseElement();
    if (!complete) {
        Diagnose("Cannot save xml file '" + path + "'");
        return kXmlSaveFailed;
    }
    if (const int error = file.Commit(); error != 0) {
        Diagnose("Cannot save xml file '" + path + "'", error);
        return kXmlSaveFailed;
    }
    return kXmlOk;
}

}  // namespace

uint8_t SaveTlvAsXml(const TlvBuffer* run, const ITagResolver* resolver, const std::string& path) {
    try {
        return SaveDocument(run, resolver, path);
    } catch (const std::bad_alloc&) {
        Diagnose("Cannot save xml file '" + path + "'", ENOMEM);
        return kXmlSaveFailed;
    }
}
