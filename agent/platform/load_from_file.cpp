#include "agent/platform/load_from_file.h"

#include <memory>

TLoadOutcome LoadFromFile(IFileReadable& file, TBuffer& out, uint32_t limit) {
    out = TBuffer();
    const int32_t size = file.Size();
    if (size < 0) {
        return TLoadOutcome::kFailed;
    }
    if (size == 0) {
        return TLoadOutcome::kWhole;
    }
    const bool cut = static_cast<uint32_t>(size) > limit;
    const int32_t wanted = cut ? static_cast<int32_t>(limit) : size;
    if (wanted == 0) {
        return TLoadOutcome::kCut;
    }
    std::unique_ptr<uint8_t[]> storage(new uint8_t[static_cast<uint32_t>(wanted)]);
    int32_t got = 0;
    while (got < wanted) {
        const int32_t n = file.Read(storage.get() + got, wanted - got);
        if (n < 0 || n > wanted - got) {
            return TLoadOutcome::kFailed;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    out = TBuffer(storage.get(), static_cast<uint32_t>(got));
    return cut ? TLoadOutcome::kCut : TLoadOutcome::kWhole;
}
