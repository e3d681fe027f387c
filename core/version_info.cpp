/*
 * Packs the build's four version numbers into two 32-bit halves and lets SplitFileVersion unpack
 * and format them, so both entry points give the same text form.
 */
#include "core/version_info.h"

#include <cstdio>

#include "build_version.h"

#ifndef KORVEL_VERSION_BUILD
#define KORVEL_VERSION_BUILD 0
#endif

void SplitFileVersion(uint32_t mostSignificant, uint32_t leastSignificant, VersionInfo* info) {
    info->major = mostSignificant >> 16;
    info->minor = mostSignificant & 0xFFFF;
    info->release = leastSignificant >> 16;
    info->build = leastSignificant & 0xFFFF;
    // Four numbers of at most 65535 need 4 * 5 digits, 3 dots and a terminator, 24 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", info->major, info->minor, info->release,
                  info->build);
    info->text = text;
}

bool ReadVersionInfo(VersionInfo* info) {
    info->major = info->minor = info->release = info->build = 0;
    constexpr uint32_t major = KORVEL_VERSION_MAJOR;
    constexpr uint32_t minor = KORVEL_VERSION_MINOR;
    constexpr uint32_t release = KORVEL_VERSION_PATCH;
    constexpr uint32_t build = KORVEL_VERSION_BUILD;
    // The masks keep a minor or build number above 65535 from spilling into its neighbour in the
    // upper half.
    SplitFileVersion((major << 16) | (minor & 0xFFFF), (release << 16) | (build & 0xFFFF), info);
    return true;
}
