#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Runs `openssl enc` as an independent check: the arguments after "enc" (cipher, -K, -iv,
// providers...), the input bytes; the output bytes, or nothing when openssl failed or is
// absent.
std::optional<std::vector<uint8_t>> OpensslEnc(const std::vector<std::string>& arguments,
                                               const std::vector<uint8_t>& input);

std::string HexOf(const uint8_t* bytes, size_t count);
std::string HexOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesOfHex(const std::string& hex);
