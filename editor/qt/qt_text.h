// The editor keeps its texts as UTF-8 std::string; widgets take QString.
#pragma once

#include <QString>
#include <string>

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
