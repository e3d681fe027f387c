/*
 * Cuts a log file down to its records, then picks the ones a search asks for and packs them into
 * blocks. Both steps walk the records by their own length byte, so the first checks the whole
 * chain and refuses a broken one, while the second merely clips a last record that runs past the
 * end. Nothing is kept between calls.
 */
#include "terminal/tests/support/served_log.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kHeaderLimit = 256;
constexpr size_t kRecordHeader = 6;  // time, event number, data length
constexpr size_t kStartSize = 42;
constexpr size_t kMaskSize = 32;

uint32_t U32At(const WireBytes& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Six bytes must exist at this position, since the data length is the sixth. A length byte of 4
// gives a record of 10 bytes.
size_t RecordSize(const WireBytes& records, size_t at) {
    return kRecordHeader + records[at + 5];
}

}  // namespace

ServedLog ServedLogOfFile(const WireBytes& file) {
    if (file.empty()) {
        return {{}, "the file is empty"};
    }
    const auto nul = std::find(file.begin(), file.end(), uint8_t{0});
    if (nul == file.end()) {
        return {{}, "no NUL byte ends the header: not an event log"};
    }
    const size_t header = static_cast<size_t>(nul - file.begin()) + 1;
    if (header > kHeaderLimit) {
        return {{},
                "the header is " + std::to_string(header) +
                    " bytes long, more than 256: an encrypted log?"};
    }
    for (size_t at = header; at < file.size(); at += RecordSize(file, at)) {
        // The left test comes first because the right one reads the length byte, which must lie
        // inside the file.
        if (file.size() - at < kRecordHeader || file.size() - at < RecordSize(file, at)) {
            return {{}, "the record at byte " + std::to_string(at) + " runs past the end"};
        }
    }
    return {WireBytes(file.begin() + static_cast<long>(header), file.end()), {}};
}

std::vector<WireBytes> ServedLogBlocks(const WireBytes& records, const WireBytes& start,
                                       size_t blockLimit) {
    // A payload of any other size selects every record, whatever its time or event number.
    const bool filtered = start.size() == kStartSize;
    const uint32_t from = filtered ? U32At(start, 1 + kMaskSize) : 0;
    const uint32_t to = filtered ? U32At(start, 1 + kMaskSize + 4) : UINT32_MAX;
    std::vector<WireBytes> blocks;
    WireBytes block;
    for (size_t at = 0; at + kRecordHeader <= records.size(); at += RecordSize(records, at)) {
        const size_t size = std::min(RecordSize(records, at), records.size() - at);
        const uint32_t time = U32At(records, at);
        const uint8_t event = records[at + 4];
        // The mask starts at its highest bit: event 10 is bit 0x20 of start[2].
        const bool asked = !filtered || (start[1 + event / 8] & (0x80 >> (event % 8))) != 0;
        if (time < from || time > to || !asked) {
            continue;
        }
        if (!block.empty() && block.size() + size > blockLimit) {
            blocks.push_back(std::move(block));
            block.clear();
        }
        block.insert(block.end(), records.begin() + static_cast<long>(at),
                     records.begin() + static_cast<long>(at + size));
    }
    if (!block.empty()) {
        blocks.push_back(std::move(block));
    }
    return blocks;
}
