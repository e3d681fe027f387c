// Letter case for UTF-8 texts of the user interface, fixed for Latin and Cyrillic so that
// comparisons give the same answer on every machine whatever its locale.
#pragma once

#include <cstdint>
#include <string_view>

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Lower case of a Latin or Cyrillic letter, any other code point unchanged.
uint32_t FoldCase(uint32_t codePoint);
// Case-insensitive three-way comparison (-1, 0, 1) by folded code points, with ё just after е
// so that Cyrillic words come in alphabet order. Malformed bytes compare as themselves.
int CompareTextNoCase(std::string_view a, std::string_view b);
