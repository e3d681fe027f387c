#include "core/system_error_text.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "доступ запрещен";
        case ENOSPC:
        case EDQUOT:
            return "на диске нет места";
        case EROFS:
            return "файловая система доступна только для чтения";
        case EISDIR:
            return "это папка, а не файл";
        case EFBIG:
        case EOVERFLOW:
            return "файл слишком велик";
        case ENOMEM:
            return "недостаточно памяти";
        default:
            return std::strerror(error);
    }
}
