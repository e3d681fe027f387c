#include "editor/qt/application_title.h"

QString ApplicationTitle() {
    return QStringLiteral("Настройка терминалов");
}
