#pragma once

#include <cstdint>
#include <string>

// Device path of COM port `port`: the environment variable COM<port> when it is set and not
// empty (COM3=/dev/ttyUSB0), else /dev/ttyS<port-1>. Port 0 names no device: the answer is
// empty. The path is built from the number alone; nothing is taken as a format.
std::string ComPortPath(uint16_t port);
