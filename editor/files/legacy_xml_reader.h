// Reading the legacy XML parameter format: the items of a document (ITEMS and ITEM elements with
// TAG, TYPE, FORMAT, VALUE_COUNT, VALUE_LENGTH and VALUES) as one binary TLV run. Errors are
// EPlainException with a message that names the item.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tlv_codec.h"
#include "editor/files/legacy_xml_value.h"

// Largest run a document, or one constructed item, may produce.
constexpr uint32_t kLegacyMaxDocumentSize = 16u << 20;

// Index of the node's upper-cased name in XmlElementNames (kXmlItems ... kXmlValueLength); 0 for
// any other name and for nodes that are no elements.
int ClassifyXmlNode(const tinyxml2::XMLNode* node);

// Data type (1 to 4) from the item's TYPE, format (1 to 6) from its FORMAT; throw when missing
// or unknown.
uint32_t GetXmlItemType(const tinyxml2::XMLElement* item, uint32_t tag);
uint8_t GetXmlItemFormat(const tinyxml2::XMLElement* item, uint32_t tag);

// Bytes the node's items take as TLV (an upper bound of what AppendXmlItem writes). Throws for a
// bad TAG, a negative count or length, a primitive value beyond kLegacyMaxValueSize and a
// constructed one beyond kLegacyMaxDocumentSize.
uint64_t GetXmlEncodedSize(const tinyxml2::XMLNode* node);

// Appends the node's items to the run, whose data holds capacity bytes; never writes past them.
void AppendXmlItem(const tinyxml2::XMLNode* node, TlvBuffer* run, uint32_t capacity);

// Writes the value bytes of a primitive ITEM into destination (capacity bytes, zeroed) and
// returns their number.
uint32_t PutTLVValue(const tinyxml2::XMLElement* item, uint8_t* destination, uint32_t capacity,
                     uint32_t tag);

// Throws "NULL pointer" for a null pointer.
void CheckPointer(const void* pointer);

// The items of the document as one TLV run (empty when it holds none). The document element
// may have any name; its children may be ITEMS holding ITEMs, or ITEMs.
std::vector<uint8_t> XmlDocumentToTLV(const tinyxml2::XMLDocument& document);

// True when the document element holds ITEMS or ITEM elements: the document is in this format.
bool IsLegacyXmlDocument(const tinyxml2::XMLDocument& document);

// Parses the file's bytes into the document (white space in texts kept, no entities but XML's
// own). Throws EPlainException naming the file when it cannot be read or is no well-formed XML.
void LoadXmlDocumentFile(const std::string& path, tinyxml2::XMLDocument& document);

// True when the file is well-formed XML in this format and no XML parameter file; the document
// then holds it. Says nothing: a file it does not take is left to the XML parameter reader and
// its messages. A file that opens with the XML parameter root is not parsed here. Only a file
// refused for what it is, which no reader takes (no regular file, or one larger than
// kMaxParameterFileBytes), throws EPlainException naming it.
bool ReadLegacyXmlFile(const std::string& path, tinyxml2::XMLDocument& document);
