#pragma once
// Value texts of the XML parameter file: how the writer turns a primitive value into the texts
// of its `value` elements, and how the reader turns one such text back into bytes. The writer
// checks its typed texts with the reader's decoding, so a value is typed only when it reads back.

#include <cstdint>
#include <string>
#include <vector>

// What the writer puts in one primitive `tag` element.
struct XmlValueText {
    uint8_t type = 0;               // kXml* of tag_resolver.h; the `type` attribute
    uint32_t length = 0;            // the `length` attribute of unsigned and hex values
    std::vector<std::string> rows;  // one `value` element each (bintable: one per row)
};

// The `type` attribute as the writer spells it; null for untyped values.
const char* XmlTypeName(uint8_t type);

// The value's texts for the resolver's type; untyped hexadecimal text when the typed texts would
// not read back to the same bytes. rowWidth: the bintable row width of the tag (0 when unknown).
XmlValueText EncodeXmlValue(const uint8_t* value, uint32_t length, uint8_t type, int32_t rowWidth);

// The value type a `tag` element reads as, from its `type` and `string` attributes (either may
// be null).
uint8_t XmlReadType(const char* typeAttribute, const char* stringAttribute);

// Decodes one `value` element's text (null when the element holds no text) and appends the
// bytes to output. lengthAttribute: the tag element's `length` (may be null). Returns 0, 4
// (malformed) or 8 (bad string escape); message receives the diagnostic, also for a warning
// that does not stop reading.
uint8_t DecodeXmlValue(uint8_t type, const char* lengthAttribute, const char* text,
                       std::vector<uint8_t>& output, std::string& message);

// The text of an XML comment holding the name: "--" and a trailing '-' are split with a space,
// and bytes that XML text cannot hold become '?'.
std::string XmlCommentText(const std::string& name);
