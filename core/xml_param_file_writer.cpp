#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "core/atomic_file.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_values.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// The deepest element the XML library loads again, the root being depth 1.
constexpr int kMaxElementDepth = TINYXML2_MAX_ELEMENT_DEPTH - 2;

void Diagnose(const std::string& message, int systemError = 0) {
    ReportXmlMessage(stderr, XmlMessage{message, systemError});
}

XMLElement* CreateXmlRoot(XMLDocument& document) {
    document.SetBOM(false);
    XMLElement* root = document.NewElement(kXmlRootName);
    char version[24];
    std::snprintf(version, sizeof version, "%d.%d", kXmlVersionMajor, kXmlVersionMinor);
    root->SetAttribute("version", version);
    document.InsertEndChild(root);
    return root;
}

void WriteXmlValue(const TlvItem& item, const ITagResolver* resolver, XMLElement* element) {
    const FullTagInfo* info = resolver != nullptr ? resolver->GetInfo(item.tag) : nullptr;
    if (info != nullptr) {
        element->InsertEndChild(
            element->GetDocument()->NewComment(XmlCommentText(info->name).c_str()));
    }
    uint8_t type = resolver != nullptr ? resolver->GetType(item.tag) : kXmlUntyped;
    XmlValueText text = EncodeXmlValue(item.value.data, item.value.length, type,
                                       info != nullptr ? info->rowWidth : 0);
    if (const char* name = XmlTypeName(text.type)) {
        element->SetAttribute("type", name);
        if (text.type == kXmlUnsigned || text.type == kXmlHex) {
            element->SetAttribute("length", text.length);
        }
    }
    for (const std::string& row : text.rows) {
        XMLElement* value = element->InsertNewChildElement("value");
        if (!row.empty()) {
            value->SetText(row.c_str());
        }
    }
}

bool OnlyFillerFrom(const TlvBuffer& run, uint32_t offset) {
    for (uint32_t i = offset; i < run.length; ++i) {
        if (run.data[i] != 0) {
            return false;
        }
    }
    return true;
}

// One level of items under parent, whose element depth is depth. False when the run holds
// bytes that are no items (they would be lost) or nests deeper than the reader can load.
bool WriteXmlTags(const TlvBuffer& run, const ITagResolver* resolver, XMLElement* parent,
                  int depth) {
    TlvBuffer level = run;
    level.cursor = 0;
    TlvItem item{};
    for (int found = TlvFirstItem(&level, &item); found; found = TlvNextItem(&level, &item)) {
        bool constructed = TlvIsConstructed(item.tag);
        if (depth + (constructed ? 1 : 2) > kMaxElementDepth) {
            return false;
        }
        XMLElement* element = parent->InsertNewChildElement("tag");
        char id[12];
        std::snprintf(id, sizeof id, "%X", item.tag);
        element->SetAttribute("id", id);
        if (constructed) {
            if (!WriteXmlTags(item.value, resolver, element, depth + 1)) {
                return false;
            }
        } else {
            WriteXmlValue(item, resolver, element);
        }
    }
    return OnlyFillerFrom(level, level.cursor);
}

// Prints the document and makes it the file's whole content; a failure at any step leaves the
// old file as it was.
uint8_t SaveXmlDocument(XMLDocument& document, const std::string& path) {
    tinyxml2::XMLPrinter printer(nullptr, false);
    document.Print(&printer);
    if (document.Error()) {
        Diagnose("Cannot save xml file. TinyXml2 error '" + std::to_string(document.ErrorID()) +
                 "'");
        return kXmlSaveFailed;
    }
    if (const int error = WriteFileAtomically(path, printer.CStr(),
                                              static_cast<size_t>(printer.CStrSize() - 1));
        error != 0) {
        Diagnose("Cannot save xml file '" + path + "'", error);
        return kXmlSaveFailed;
    }
    return kXmlOk;
}

uint8_t SaveDocument(const TlvBuffer* run, const ITagResolver* resolver, const std::string& path) {
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    XMLElement* root = CreateXmlRoot(document);
    if (run != nullptr && !WriteXmlTags(*run, resolver, root, 1)) {
        Diagnose("Cannot save xml file '" + path + "'");
        return kXmlSaveFailed;
    }
    return SaveXmlDocument(document, path);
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
