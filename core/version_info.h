#pragma once
// The program's own file version, as the about box shows it.

#include <cstdint>
#include <string>

struct VersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t release = 0;
    uint32_t build = 0;
    std::string text;  // "%d.%d.%d.%d"
};

// Fills the version from the two 32-bit halves of a file version (most significant first).
void SplitFileVersion(uint32_t mostSignificant, uint32_t leastSignificant, VersionInfo* info);
// The version this program was built with; false when the build carries none.
bool ReadVersionInfo(VersionInfo* info);
