#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/tests/support/terminal_wire.h"

// Runs `openssl enc` as an independent check: the arguments after "enc" (cipher, -K, -iv,
// providers...), the input bytes; the output bytes, or nothing when openssl failed or is
// absent.
std::optional<std::vector<uint8_t>> OpensslEnc(const std::vector<std::string>& arguments,
                                               const std::vector<uint8_t>& input);
