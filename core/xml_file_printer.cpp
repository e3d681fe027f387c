#include "core/xml_file_printer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void TXmlFilePrinter::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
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
