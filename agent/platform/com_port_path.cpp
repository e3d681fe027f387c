/*
 * Maps a one-based COM port number to a device path, so port 3 becomes /dev/ttyS2 unless the
 * environment overrides it.
 */
#include "agent/platform/com_port_path.h"

#include <cstdlib>

std::string ComPortPath(uint16_t port) {
    const std::string variable = "COM" + std::to_string(port);
    const char* mapped = std::getenv(variable.c_str());
    if (mapped != nullptr && *mapped != '\0') {
        return mapped;
    }
    if (port == 0) {
        // Keeps port - 1 from putting -1 into the path.
        return {};
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}
