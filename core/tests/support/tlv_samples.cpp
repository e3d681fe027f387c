/*
 * Builds random TLV data from fixed tag tables. RandomRun hands over to Level, which calls itself
 * for constructed items and lets AppendItem encode each item at the end of the growing vector. All
 * choices come from the caller's generator, so the same generator state and arguments give the
 * same bytes.
 */
#include "core/tests/support/tlv_samples.h"

#include <stdexcept>

#include "core/tlv_codec.h"

namespace coretest {

namespace {

// Universal, context and application tags, one to three bytes, in their DER forms.
const uint32_t kConstructed[] = {0x30, 0x31, 0xA0, 0xA1, 0x7F21, 0xBF8101};
const uint32_t kPrimitive[] = {0x04, 0x80, 0x81, 0x9F02, 0x5F20, 0x9F8101};

void AppendItem(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& value) {
    const size_t start = out.size();
    // Eight spare bytes leave room for the tag and length; the resize at the end cuts the vector
    // back to what was written.
    out.resize(start + value.size() + 8);
    TlvBuffer buffer{out.data() + start, 0, 0};
    if (!TlvAddValueChecked(&buffer, tag, value.data(), static_cast<uint32_t>(value.size()),
                            kTlvAppendEmpty, static_cast<uint32_t>(out.size() - start))) {
        throw std::runtime_error("sample item does not encode");
    }
    out.resize(start + buffer.length);
}

std::vector<uint8_t> Level(std::mt19937& random, int items, int depth, uint32_t maxValue) {
    std::vector<uint8_t> out;
    for (int i = 0; i < items; ++i) {
        if (depth > 0 && random() % 3 == 0) {
            const uint32_t tag = kConstructed[random() % std::size(kConstructed)];
            // The children are encoded first and then wrapped as the value. There are zero to
            // three, so an empty constructed item can occur.
            AppendItem(out, tag,
                       Level(random, static_cast<int>(random() % 4), depth - 1, maxValue));
        } else {
            const uint32_t tag = kPrimitive[random() % std::size(kPrimitive)];
            std::vector<uint8_t> value(random() % (maxValue + 1));
            for (uint8_t& b : value) {
                b = static_cast<uint8_t>(random());
            }
            AppendItem(out, tag, value);
        }
    }
    return out;
}

}  // namespace

std::vector<uint8_t> RandomRun(std::mt19937& random, int items, int maxDepth, uint32_t maxValue) {
    return Level(random, items, maxDepth, maxValue);
}

}  // namespace coretest
