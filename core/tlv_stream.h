#pragma once
// Reader over a TLV resource: a run of top-level records, each a constructed item whose value
// holds the record identifier (DF0B, u32 little-endian) and texts in code page 866.

#include <cstdint>
#include <string>

#include "core/memory_stream.h"
#include "core/version_info.h"

constexpr uint32_t kTagRecordId = 0xDF0B;
constexpr uint32_t kTagRecordText = 0xDF0E;  // error text, or the name of a log event
constexpr uint32_t kTagRecordHint = 0xDF5E;  // hint of an error, or the template of a log record
constexpr uint32_t kTagRecord = 0xFF10;

class TLVStream {
  public:
    // Keeps the stream (not owned; may be null) and sets its position to 0.
    explicit TLVStream(MemoryStream* stream);

    // 1 when a record with the identifier exists, else 0. *size holds the output's capacity on
    // entry; on return the bytes copied, or the value's length when output is null. The output
    // is filled with 00 first and at most capacity bytes are copied, so it ends terminated only
    // when the value is shorter than the capacity; a missing tag gives size 0.
    int FindRecordValue(uint32_t identifier, uint32_t tag, void* output, uint32_t* size) const;

    // The value as text (code page 866 bytes as stored); empty when missing.
    std::string FindRecordText(uint32_t identifier, uint32_t tag) const;

    MemoryStream* Stream() const { return stream_; }

  private:
    MemoryStream* stream_;
};
