/*
 * Looks up one setting by reading softkeys.ini line by line from its start at each call, with
 * nothing cached. A section line switches inKeys on or off, and key lines count only while it is
 * on. The first matching key ends the search.
 */
#include "agent/platform/softkeys_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string ReadSoftkeysValue(const std::string& directory, const std::string& key,
                              const std::string& defaultValue) {
    std::ifstream file(directory + "/softkeys.ini", std::ios::binary);
    if (!file) {
        return defaultValue;
    }
    bool inKeys = false;
    std::string raw;
    while (std::getline(file, raw)) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // For "[Keys]" close is 5, so the four characters from index 1 are the name; a line
            // without the closing bracket turns inKeys off.
            const size_t close = line.find(']');
            inKeys = close != std::string_view::npos &&
                     EqualIgnoringCase(Trim(line.substr(1, close - 1)), "Keys");
            continue;
        }
        const size_t equals = line.find('=');
        if (!inKeys || equals == std::string_view::npos ||
            !EqualIgnoringCase(Trim(line.substr(0, equals)), key)) {
            continue;
        }
        std::string_view value = Trim(line.substr(equals + 1));
        // The size check keeps a lone quote as it is, while two quotes give an empty value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // An empty value is returned too; the default does not replace it.
        return std::string(value);
    }
    return defaultValue;
}
