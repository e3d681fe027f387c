#include "editor/files/legacy_xml_document.h"

#include <cinttypes>
#include <cstdio>

#include "core/tlv_defs.h"

namespace {

// Bytes of a valid UTF-8 sequence starting at text[i] that XML 1.0 allows, 0 otherwise.
size_t XmlCharLength(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    }
    size_t length;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool allowed = code >= kSmallest[length] && code <= 0x10FFFF &&
                         !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

// The text with every character XML cannot hold (control characters, malformed UTF-8) as '?'.
std::string XmlSafeText(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = XmlCharLength(text, i);
        if (length == 0) {
            safe += '?';
            ++i;
        } else {
            safe.append(text, i, length);
            i += length;
        }
    }
    return safe;
}

std::string Decimal(uint32_t value) {
    return std::to_string(value);
}

}  // namespace

void StartLegacyXmlDocument(tinyxml2::XMLPrinter& printer) {
    printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    printer.OpenElement("description");
    printer.OpenElement(XmlElementNames[kXmlItems]);
}

void EndLegacyXmlDocument(tinyxml2::XMLPrinter& printer) {
    printer.CloseElement();
    printer.CloseElement();
}

void PrintXmlTextElement(tinyxml2::XMLPrinter& printer, const char* name, const std::string& text) {
    printer.OpenElement(name);
    if (!text.empty()) {
        printer.PushText(text.c_str());
    }
    printer.CloseElement();
}

void OpenXmlItemElement(tinyxml2::XMLPrinter& printer, uint32_t tag, std::string_view caption) {
    printer.OpenElement(XmlElementNames[kXmlItem]);
    char text[16];
    std::snprintf(text, sizeof text, "%" PRIX32, tag);
    PrintXmlTextElement(printer, XmlElementNames[kXmlTag], text);
    PrintXmlTextElement(printer, XmlElementNames[kXmlCaption], XmlSafeText(caption));
}

void PrintXmlValue(tinyxml2::XMLPrinter& printer, const TLegacyValue& value) {
    PrintXmlTextElement(printer, XmlElementNames[kXmlType], DataTypeNames[value.dataType]);
    PrintXmlTextElement(printer, XmlElementNames[kXmlFormat], FormatNames[value.format]);
    PrintXmlTextElement(printer, XmlElementNames[kXmlValueCount], Decimal(value.valueCount));
    PrintXmlTextElement(printer, XmlElementNames[kXmlValueLength], Decimal(value.valueLength));
    printer.OpenElement(XmlElementNames[kXmlValues]);
    for (const std::string& text : value.values) {
        PrintXmlTextElement(printer, XmlElementNames[kXmlValue], text);
    }
    printer.CloseElement();
}
