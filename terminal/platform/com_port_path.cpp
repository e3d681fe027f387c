/*
 * COM1 falls back to /dev/ttyS0, because ttyS numbers start at 0; a variable set to empty text
 * counts as unset.
 */
#include "terminal/platform/com_port_path.h"

#include <cstdlib>

std::string ComPortPath(int portNumber) {
    if (portNumber < 1 || portNumber > 255) {
        return {};
    }
    const std::string variable = "COM" + std::to_string(portNumber);
    if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') {
        return path;
    }
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}
