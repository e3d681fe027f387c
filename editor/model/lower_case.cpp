/*
 * Lower-cases text byte by byte; the unsigned cast matters because std::tolower is undefined for
 * other negative values than EOF.
 */
#include "editor/model/lower_case.h"

#include <cctype>

std::string LowerCased(std::string text) {
    for (char& ch : text) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}
