/*
 * Formats the printer's output and passes it to the file writer, using the heap only for long
 * pieces.
 */
#include "core/xml_file_printer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

void TXmlFilePrinter::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    // The length excludes the terminator: 255 characters still fit, 256 take the second pass.
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(copy);
        file_.Write(small, static_cast<size_t>(length));
        return;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    file_.Write(text.data(), static_cast<size_t>(length));
}

void TXmlFilePrinter::PrintSpace(int depth) {
    static constexpr char kSpaces[] = "                                                                ";
    constexpr size_t kLevels = (sizeof kSpaces - 1) / 4;
    // A depth of kLevels + 3 writes the whole array, then 12 spaces.
    for (; depth > 0; depth -= static_cast<int>(kLevels)) {
        file_.Write(kSpaces, 4 * std::min<size_t>(static_cast<size_t>(depth), kLevels));
    }
}
