// Where written TLV goes: one call for every element a write chooses, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/memory_stream.h"

using TElementSink = std::function<void(std::span<const uint8_t> element)>;

// A sink that appends every element to the end of the stream.
inline TElementSink AppendTo(MemoryStream& stream) {
    return [&stream](std::span<const uint8_t> element) {
        stream.SetPosition(stream.Size());
        stream.Write(element.data(), static_cast<uint32_t>(element.size()));
    };
}
