// The user's words for system errors: Russian for the common causes of file errors, the system's
// own text for the rest.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/system_error_text.h"

namespace {

TEST(SystemErrorText, CommonCausesInRussian) {
    struct {
        int error;
        const char* text;
    } rows[] = {
        {ENOENT, "нет такого файла или папки"},
        {ENOTDIR, "нет такого файла или папки"},
        {EACCES, "доступ запрещен"},
        {EPERM, "доступ запрещен"},
        {ENOSPC, "на диске нет места"},
        {EROFS, "файловая система доступна только для чтения"},
        {EISDIR, "это папка, а не файл"},
        {EFBIG, "файл слишком велик"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.text, SystemErrorText(row.error)) << row.error;
    }
}

TEST(SystemErrorText, OtherCausesInTheSystemsWords) {
    EXPECT_EQ(std::strerror(EIO), SystemErrorText(EIO));
    EXPECT_EQ(std::strerror(ETXTBSY), SystemErrorText(ETXTBSY));
}

}  // namespace
