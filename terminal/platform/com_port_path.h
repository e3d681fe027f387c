#pragma once

#include <string>

// Device path of COM port n (1 to 255): the environment variable COM<n> when it is set
// (COM3=/dev/ttyUSB0), else /dev/ttyS<n-1>. Empty for a number outside 1 to 255.
std::string ComPortPath(int portNumber);
