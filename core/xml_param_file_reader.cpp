#include <sys/stat.h>
#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_utils.h"
#include "core/xml_message_sink.h"
#include "core/xml_param_file.h"
#include "core/xml_param_file_values.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

using Run = std::vector<uint8_t>;

void Diagnose(const std::string& message, bool warning = false, int systemError = 0) {
    ReportXmlMessage(stderr, XmlMessage{message, systemError, warning});
}

// Reads a decimal as "%d" would: optional white space and sign, then digits (clamped far beyond
// any version); null without digits.
const char* ReadVersionNumber(const char* text, int* number) {
    while (IsBlankChar(*text)) {
        ++text;
    }
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    if (!IsDecimalDigit(*text)) {
        return nullptr;
    }
    long value = 0;
    for (; IsDecimalDigit(*text); ++text) {
        value = value < 100000 ? value * 10 + (*text - '0') : value;
    }
    *number = static_cast<int>(negative ? -value : value);
    return text;
}

uint8_t CheckXmlVersion(const XMLElement* root) {
    const char* version = root->Attribute("version");
    int major = 0;
    int minor = 0;
    const char* rest = version == nullptr ? nullptr : ReadVersionNumber(version, &major);
    if (rest == nullptr || *rest != '.' || ReadVersionNumber(rest + 1, &minor) == nullptr) {
        return kXmlBadVersion;
    }
    if (major > kXmlVersionMajor || (major == kXmlVersionMajor && minor > kXmlVersionMinor)) {
        return kXmlBadVersion;
    }
    return kXmlOk;
}

bool IsTagElement(const XMLElement* element) {
    return CompareNoCase(element->Name(), "tag") == 0;
}

// A tag id: 1 to 8 hexadecimal digits.
bool ParseTagId(const char* id, uint32_t* tag) {
    size_t length = std::strlen(id);
    if (length == 0 || length > 8 || !IsHexText(id, length)) {
        return false;
    }
    *tag = StrToU32(id, nullptr, 16);
    return true;
}

// Grows the run and appends the item; an empty value gives an item of length 0.
bool AppendTlvItem(Run& run, uint32_t tag, const Run& value) {
    size_t used = run.size();
    run.resize(used + value.size() + 9);
    TlvBuffer buffer{run.data(), static_cast<uint32_t>(used), 0};
    TlvItem item{};
    item.tag = tag;
    item.value.data = const_cast<uint8_t*>(value.data());
    item.value.length = static_cast<uint32_t>(value.size());
    bool added = TlvAddItem(&buffer, &item, static_cast<uint32_t>(run.size()), kTlvAppendEmpty);
    run.resize(added ? buffer.length : used);
    return added;
}

uint8_t ReadXmlTags(const XMLElement* first, Run& run);

uint8_t ReadXmlValue(const XMLElement* tagElement, uint8_t type, const XMLElement* valueElement,
                     Run& output) {
    std::string message;
    uint8_t code = DecodeXmlValue(type, tagElement->Attribute("length"), valueElement->GetText(),
                                  output, message);
    if (!message.empty()) {
        Diagnose(message, code == kXmlOk);
    }
    return code;
}

uint8_t ReadPrimitiveValue(const XMLElement* element, uint32_t tag, Run& value) {
    uint8_t type = XmlReadType(element->Attribute("type"), element->Attribute("string"));
    int values = 0;
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "value") != 0) {
            Diagnose(std::string("Error: unexpected element '") + child->Name() + "'");
            return kXmlMalformed;
        }
        ++values;
    }
    bool single = type == kXmlHex || type == kXmlUnsigned || type == kXmlIp;
    if (single && values > 1) {
        char message[64];
        std::snprintf(message, sizeof message, "Error: more than one value in tag %X", tag);
        Diagnose(message);
        return kXmlMalformed;
    }
    for (const XMLElement* child = element->FirstChildElement("value"); child != nullptr;
         child = child->NextSiblingElement()) {
        uint8_t code = ReadXmlValue(element, type, child, value);
        if (code != kXmlOk) {
            return code;
        }
    }
    return kXmlOk;
}

uint8_t ReadXmlTag(const XMLElement* element, uint32_t* tag, Run& value) {
    *tag = 0;
    value.clear();
    if (!IsTagElement(element)) {
        Diagnose(std::string("Error: unexpected element '") + element->Name() + "'");
        return kXmlMalformed;
    }
    const char* id = element->Attribute("id");
    if (id == nullptr || !ParseTagId(id, tag)) {
        Diagnose("Error: sscanf error!");
        return kXmlMalformed;
    }
    // Tag 0 has no bytes, and a tag that does not read back as itself would spoil the run.
    if (!TlvIsValidTag(*tag)) {
        Diagnose(std::string("Error: invalid tag id '") + id + "'");
        return kXmlMalformed;
    }
    if (!TlvIsConstructed(*tag)) {
        return ReadPrimitiveValue(element, *tag, value);
    }
    const XMLElement* first = element->FirstChildElement();
    if (first == nullptr) {
        Diagnose("Warning: A constructed tag is empty!", true);
        return kXmlOk;
    }
    return ReadXmlTags(first, value);
}

uint8_t ReadXmlTags(const XMLElement* first, Run& run) {
    run.clear();
    Run value;
    for (const XMLElement* element = first; element != nullptr;
         element = element->NextSiblingElement()) {
        uint32_t tag = 0;
        uint8_t code = ReadXmlTag(element, &tag, value);
        if (code != kXmlOk) {
            return code;
        }
        if (!AppendTlvItem(run, tag, value)) {
            Diagnose(std::string("Error: invalid tag id '") + element->Attribute("id") + "'");
            return kXmlMalformed;
        }
    }
    return kXmlOk;
}

uint8_t LoadDocument(const std::string& path, TlvBuffer* output, bool* isDescription) {
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    errno = 0;
    tinyxml2::XMLError loaded = document.LoadFile(path.c_str());
    const int openError = errno;
    if (loaded == tinyxml2::XML_ERROR_FILE_NOT_FOUND) {
        // The library says "not found" of every file it cannot open; only an absent one is.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
            // No stream ever carried this one: only a sink learns why.
            ReportXmlMessageToSink(XmlMessage{"Cannot open file '" + path + "'",
                                              S_ISDIR(info.st_mode) ? EISDIR : openError});
            return kXmlNotXml;
        }
        Diagnose("File '" + path + "' not found\n", false, ENOENT);
        return kXmlFileNotFound;
    }
    if (loaded != tinyxml2::XML_SUCCESS) {
        XmlMessage message{document.ErrorName(),
                           loaded == tinyxml2::XML_ERROR_FILE_READ_ERROR ? openError : 0};
        message.xmlLine = document.ErrorLineNum();
        ReportXmlMessageToSink(message);
        return kXmlNotXml;
    }
    const XMLElement* root = document.FirstChildElement(kXmlRootName);
    if (root == nullptr) {
        ReportXmlMessage(stdout, XmlMessage{std::string("Root tag '") + kXmlRootName +
                                            "' not found."});
        return kXmlNoRoot;
    }
    uint8_t code = CheckXmlVersion(root);
    if (code != kXmlOk) {
        return code;
    }
    const XMLElement* first = root->FirstChildElement();
    if (isDescription != nullptr && first != nullptr && IsTagElement(first)) {
        const char* id = first->Attribute("id");
        *isDescription = id != nullptr && CompareNoCase(id, "FF8001") == 0;
    }
    Run run;
    code = ReadXmlTags(first, run);
    output->data = new uint8_t[run.empty() ? 1 : run.size()];
    if (!run.empty()) {
        std::memcpy(output->data, run.data(), run.size());
    }
    output->length = static_cast<uint32_t>(run.size());
    return code;
}

}  // namespace

uint8_t LoadTlvFromXml(const std::string& path, TlvBuffer* output, bool* isDescription) {
    *output = TlvBuffer{};
    try {
        return LoadDocument(path, output, isDescription);
    } catch (const std::bad_alloc&) {
        // A file too large for memory is one that cannot be loaded.
        return kXmlNotXml;
    }
}

uint8_t LoadTlvFromXml(const std::string& path, std::unique_ptr<uint8_t[]>& data, uint32_t* length,
                       bool* isDescription) {
    TlvBuffer run{};
    const uint8_t code = LoadTlvFromXml(path, &run, isDescription);
    data.reset(run.data);
    *length = run.length;
    return code;
}
