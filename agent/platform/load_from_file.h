#pragma once

#include <cstdint>

#include "agent/platform/buffer.h"
#include "agent/platform/file_system.h"

enum class TLoadOutcome {
    kWhole,   // the whole file is in out
    kCut,     // the file is longer than the limit: out holds its first limit bytes
    kFailed,  // a size or read error: out is empty
};

// Reads the file into out, at most limit bytes of it. A short read keeps what was read.
TLoadOutcome LoadFromFile(IFileReadable& file, TBuffer& out, uint32_t limit = UINT32_MAX);
