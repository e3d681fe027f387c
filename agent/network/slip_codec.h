#pragma once

#include <cstdint>

#include "agent/platform/buffer.h"

// SLIP framing (RFC 1055) of the agent's serial link.
inline constexpr uint8_t kSlipEnd = 0xC0;
inline constexpr uint8_t kSlipEsc = 0xDB;
inline constexpr uint8_t kSlipEscEnd = 0xDC;
inline constexpr uint8_t kSlipEscEsc = 0xDD;

// Escapes END and ESC; the frame delimiters are not added.
TBuffer SlipEncode(const TBuffer& bytes);

// Undoes SlipEncode. An ESC followed by anything but DC or DD yields nothing, and so does a
// trailing ESC; a repeated ESC re-arms the escape.
TBuffer SlipDecode(const TBuffer& bytes);
