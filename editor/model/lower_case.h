#pragma once

#include <string>

// The text with each byte lower-cased by the C library (file extensions, command words).
std::string LowerCased(std::string text);
