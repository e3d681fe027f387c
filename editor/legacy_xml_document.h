// Building and printing documents of the legacy XML parameter format: the declaration, the
// `description` root with its ITEMS, ITEM elements with TAG and CAPTION, and the presentation of
// a value. Texts are UTF-8.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <string>

#include "editor/legacy_xml_value.h"

// Fills an empty document with the declaration (version 1.0, UTF-8), `description` and its
// ITEMS; returns that ITEMS element.
tinyxml2::XMLElement* StartLegacyXmlDocument(tinyxml2::XMLDocument& document);

// Appends an element with a text child (none for an empty text) under the parent.
tinyxml2::XMLElement* AppendXmlTextElement(tinyxml2::XMLElement* parent, const char* name,
                                           const std::string& text);

// Appends ITEM with TAG ("%lX") and CAPTION under the parent and returns it. Characters that XML
// cannot hold are replaced in the caption, which the reader does not read.
tinyxml2::XMLElement* AppendXmlItemElement(tinyxml2::XMLElement* parent, uint32_t tag,
                                           const std::string& caption);

// Appends TYPE, FORMAT, VALUE_COUNT, VALUE_LENGTH and VALUES to an ITEM.
void AppendXmlValue(tinyxml2::XMLElement* item, const TLegacyValue& value);

// The document as indented text.
std::string PrintXmlDocument(const tinyxml2::XMLDocument& document);
