#pragma once
// The XML parameter file: the readable text form of a TLV run, one `tag` element per item, each
// primitive value written as text of the type a tag resolver gives its tag. Texts are code page
// 1251. Diagnostics go to the standard error stream (the missing-root message to standard
// output).

#include <cstdint>
#include <memory>
#include <string>

#include "core/tag_resolver.h"
#include "core/tlv_codec.h"

// Name of the root element; the reader finds the root by this exact name.
constexpr char kXmlRootName[] = "org.korvel.parameters";
// The version written, and the newest one read.
constexpr int kXmlVersionMajor = 0;
constexpr int kXmlVersionMinor = 5;

// Result codes of SaveTlvAsXml and LoadTlvFromXml.
constexpr uint8_t kXmlOk = 0;
constexpr uint8_t kXmlBadVersion = 1;  // version missing, malformed or newer than 0.5
constexpr uint8_t kXmlNoRoot = 3;      // no root element of the format's name
constexpr uint8_t kXmlMalformed = 4;   // a tag id, length, number or table row is malformed
constexpr uint8_t kXmlSaveFailed = 5;  // the file could not be written
constexpr uint8_t kXmlBadEscape = 8;   // a string holds a backslash that starts no escape
constexpr uint8_t kXmlNotXml = 9;      // the file does not load as XML
constexpr uint8_t kXmlFileNotFound = 10;

// Writes the run as an XML parameter file. resolver may be null (every value untyped). A value
// whose typed text would not read back to the same bytes is written untyped. The file is
// replaced only when the whole document was written: 0, else 5 with the old file intact.
uint8_t SaveTlvAsXml(const TlvBuffer* run, const ITagResolver* resolver, const std::string& path);

// Reads an XML parameter file into a new array (the caller frees output->data with delete[],
// also after a failure, when the items read before the failing one are in it); output->cursor
// is 0. isDescription (may be null): true when the first element under the root is a `tag`
// with id FF8001, false when it is another `tag`, untouched otherwise.
uint8_t LoadTlvFromXml(const std::string& path, TlvBuffer* output, bool* isDescription);
// The same, the array owned by data and its length in *length.
uint8_t LoadTlvFromXml(const std::string& path, std::unique_ptr<uint8_t[]>& data, uint32_t* length,
                       bool* isDescription);
