/*
 * Composes the user's messages about a file that loaded badly or not at all. Numbers are formatted
 * into a fixed buffer, while the path, whose length is not known, is joined as a string and so
 * cannot be cut off.
 */
#include "editor/model/load_report.h"

#include <cinttypes>
#include <cstdio>

std::string DamageMessage(const std::string& path, const TLoadReport& report) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "' поврежден: со смещения %" PRIu64 " не удалось прочитать %" PRIu64 " байт",
                  report.damageOffset, report.unreadBytes);
    return "Файл '" + path + text;
}

std::string LeftOutMessage(const std::string& path, const TLoadReport& report) {
    char text[160];
    // The tag appears as upper-case hex without a prefix, such as DF8001.
    std::snprintf(text, sizeof text,
                  "' не прочитано элементов, которых нет в описании: %" PRIu64
                  " (первый - тэг %" PRIX32 ")",
                  report.itemsLeftOut, report.firstLeftOutTag);
    return "Из файла '" + path + text;
}

std::string NotParameterFileMessage(const std::string& path) {
    return "Файл '" + path + "' не является файлом параметров";
}
