/*
 * Finds the locale's decimal separator by switching LC_NUMERIC briefly, then keeps it in a global
 * that the setter can replace.
 */
#include "core/decimal_separator.h"

#include <clocale>
#include <string>

namespace {

// '\0' means not read yet.
char g_separator = '\0';

char ReadLocaleSeparator() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because later setlocale calls may overwrite the returned string.
    const std::string saved = current != nullptr ? current : "C";
    char separator = '.';
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const char* point = std::localeconv()->decimal_point;
        // A separator of more than one byte cannot be typed as one character: keep '.'.
        if (point != nullptr && point[0] != '\0' && point[1] == '\0') {
            separator = point[0];
        }
    }
    // Restored even when the switch failed.
    std::setlocale(LC_NUMERIC, saved.c_str());
    return separator;
}

}  // namespace

char DecimalSeparator() {
    if (g_separator == '\0') {
        g_separator = ReadLocaleSeparator();
    }
    return g_separator;
}

void SetDecimalSeparator(char separator) {
    g_separator = separator;
}
