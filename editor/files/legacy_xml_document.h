// Printing documents of the legacy XML parameter format: the declaration, the
// `description` root with its ITEMS, ITEM elements with TAG and CAPTION, and the presentation of
// a value. Texts are UTF-8.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/files/legacy_xml_value.h"

// Prints the declaration (version 1.0, UTF-8) and opens `description` and its ITEMS.
void StartLegacyXmlDocument(tinyxml2::XMLPrinter& printer);
// Closes what StartLegacyXmlDocument opened.
void EndLegacyXmlDocument(tinyxml2::XMLPrinter& printer);

// Prints an element with a text child (none for an empty text).
void PrintXmlTextElement(tinyxml2::XMLPrinter& printer, const char* name, const std::string& text);

// Opens ITEM and prints its TAG ("%lX") and CAPTION; the caller closes the ITEM. Characters that
// XML cannot hold are replaced in the caption, which the reader does not read.
void OpenXmlItemElement(tinyxml2::XMLPrinter& printer, uint32_t tag, std::string_view caption);

// Prints TYPE, FORMAT, VALUE_COUNT, VALUE_LENGTH and VALUES of an ITEM.
void PrintXmlValue(tinyxml2::XMLPrinter& printer, const TLegacyValue& value);
