// How a link frames its messages: payment terminals speak the binary framing, PIN pads the
// ASCII one. The numbers are the protocol object's modes.
#pragma once

#include <cstdint>

enum class TFraming : uint8_t { Binary = 0, Ascii = 1 };
