#pragma once
// The XML parameter-file reader's inner entry, for its tests and benchmarks; callers use
// LoadTlvFromXml of xml_param_file.h.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tlv_codec.h"

// Text of the root's children parsed as one piece: a bounded tree at a time, whatever the file's
// size.
constexpr size_t kXmlChunkBytes = 64 * 1024;

// LoadTlvFromXml with the piece bound given: the root's children are parsed in runs of at most
// chunkBytes of text, and a larger constructed element is entered and read the same way.
// Whenever that reading could differ from reading the whole document as one tree, the whole
// document is read instead; chunkBytes 0 reads it so at once. *chunked (may be null): true when
// the pieces gave the result.
uint8_t LoadTlvFromXmlInChunks(const std::string& path, TlvBuffer* output, bool* isDescription,
                               size_t chunkBytes, bool* chunked);
