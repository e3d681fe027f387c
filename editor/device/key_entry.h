// The key dialog's rules without a window: a component's hexadecimal text and check value, the
// key as the XOR of three components, the characters kept from a typed PIN-pad serial number,
// the serial number proposed to a PIN pad that holds none, and the key version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/device/key_material.h"

// Hexadecimal characters of a component: 16 for a single-length key (rgLen 0), else 32.
int KeyHexLength(int lengthChoice);

// Where a component's text stops being 0-9 or A-F; std::string::npos when it is all such.
size_t FirstNonHexCharacter(const std::string& text);

// The check value of a complete component (16 or 32 hexadecimal characters): the first two
// bytes of 8 zero bytes encrypted under it (DES or two-key triple DES), as "%02X%02X".
std::string ComponentCheckValue(const std::string& component);

// The key: the XOR of the three components, byte by byte (hexLength / 2 bytes each).
void CombineComponents(const std::string& c1, const std::string& c2, const std::string& c3,
                       int hexLength, TKeyBytes& key);

// The typed serial number is taken at most this long, the characters kept from it at most so many.
inline constexpr size_t kSerialFieldLength = 35;
inline constexpr size_t kKeptSerialLength = 27;
// Fewer kept characters than this are no serial number.
inline constexpr size_t kMinKeptSerialLength = 5;

// The digits and Latin letters of the typed serial number, upper case, in their order.
std::string KeptSerialCharacters(const std::string& typed);

// The serial number offered to a PIN pad without one: kept characters 1-3, "-", 4-6, "-", 7-9,
// ending where the kept characters run out.
std::string SerialProposal(const std::string& kept);

// The decimal number at the start of the version field; 0 when there is none.
int KeyVersion(const std::string& text);

// Whether a PIN pad's twelve-character serial number says that it holds none (characters 4 to
// 12 all "0").
bool SerialNumberIsBlank(const std::string& serial);
