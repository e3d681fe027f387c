/*
 * Loads a file by asking its size once and reading until that size, the end or an error.
 */
#include "agent/platform/load_from_file.h"

#include <memory>

void LoadFromFile(IFileReadable& file, TBuffer& out) {
    out = TBuffer();
    const int32_t size = file.Size();
    if (size <= 0) {
        return;
    }
    std::unique_ptr<uint8_t[]> storage(new uint8_t[static_cast<uint32_t>(size)]);
    int32_t got = 0;
    while (got < size) {
        const int32_t n = file.Read(storage.get() + got, size - got);
        // A count above the request would carry got past the storage, so it counts as an error.
        if (n < 0 || n > size - got) {
            return;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    out = TBuffer(storage.get(), static_cast<uint32_t>(got));
}
