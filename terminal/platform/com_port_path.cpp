#include "terminal/platform/com_port_path.h"

#include <cstdlib>

std::string ComPortPath(uint8_t portNumber) {
    const std::string variable = "COM" + std::to_string(portNumber);
    if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') {
        return path;
    }
    if (portNumber == 0) {
        return {};
    }
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}
