#pragma once

#include <cstdint>
#include <string>

// Device path of COM port n: the environment variable COM<n> when it is set and not empty
// (COM3=/dev/ttyUSB0), else /dev/ttyS<n-1>. Port 0 names no device without its variable: the
// answer is empty. The agent maps its ports by the same rule.
std::string ComPortPath(uint8_t portNumber);
