// Every top-level item of a run of TLV bytes, however many there are.
#pragma once

#include <span>
#include <vector>

#include "core/tlv_codec.h"

// The items in order; the split stops at the first bytes that do not form a whole item, so the
// items' sizes add up to less than the run when something is left over.
std::vector<TlvItem> SplitItems(std::span<const uint8_t> run);
