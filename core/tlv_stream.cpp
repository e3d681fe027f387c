/*
 * Looks up values in a run of records by scanning it from the start on each call, with no index or
 * cache. The text lookup runs the raw lookup twice, first for the length and then for the bytes.
 */
#include "core/tlv_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/tlv_codec.h"

TLVStream::TLVStream(MemoryStream* stream) : stream_(stream) {
    if (stream_ != nullptr) {
        stream_->SetPosition(0);
    }
}

int TLVStream::FindRecordValue(uint32_t identifier, uint32_t tag, void* output,
                               uint32_t* size) const {
    if (size == nullptr || stream_ == nullptr || stream_->Size() == 0 ||
        stream_->Memory() == nullptr) {
        return 0;
    }
    TlvBuffer resource{stream_->Memory(), stream_->Size(), 0};
    TlvItem record;
    for (int more = TlvFirstItem(&resource, &record); more;
         more = TlvNextItem(&resource, &record)) {
        TlvItem id;
        id.tag = kTagRecordId;
        // An identifier shorter than four bytes is no identifier.
        if (!TlvFind(&record.value, &id) || id.value.length < 4 ||
            GetU32LE(id.value.data) != identifier) {
            continue;
        }
        // Must come before *size is lowered: here it still holds the full capacity. With capacity
        // 8 and a 5-byte value, 5 bytes are copied, 3 stay 00 and *size becomes 5.
        if (output != nullptr) {
            std::memset(output, 0, *size);
        }
        TlvItem value;
        value.tag = tag;
        if (!TlvFind(&record.value, &value)) {
            *size = 0;
        } else if (output != nullptr) {
            *size = std::min(*size, value.value.length);
            std::memcpy(output, value.value.data, *size);
        } else {
            *size = value.value.length;
        }
        // The first record with the identifier decides, even when it lacks the tag; a later
        // duplicate is not consulted.
        return 1;
    }
    return 0;
}

std::string TLVStream::FindRecordText(uint32_t identifier, uint32_t tag) const {
    uint32_t size = 0;
    if (!FindRecordValue(identifier, tag, nullptr, &size) || size == 0) {
        return {};
    }
    std::vector<char> text(size);
    // The buffer is exactly as long as the value, so nothing is cut off.
    FindRecordValue(identifier, tag, text.data(), &size);
    return std::string(text.data(), size);
}
