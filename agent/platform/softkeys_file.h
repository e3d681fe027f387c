#pragma once

#include <string>

// A value of section Keys of softkeys.ini in the given directory. Section and key match
// without regard to letter case, blanks around keys and values are dropped and a value in
// double quotes loses them; the default when the file, the section or the key is missing.
std::string ReadSoftkeysValue(const std::string& directory, const std::string& key,
                              const std::string& defaultValue);
