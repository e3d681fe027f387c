// The built-in meta-description: the description of description files, as INI text.
#pragma once

#include <string>
#include <vector>

// The lines of the text, up to (not including) the "~" line that ends it.
const std::vector<std::string>& MetaDescriptionLines();
