#include "editor/device/slot9_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/regular_file.h"
#include "core/text_utils.h"
#include "editor/files/mem_ini_file.h"
#include "terminal/secure_wipe.h"

namespace {

constexpr size_t kMaxFileSize = 256;

const char kForm[] =
    "Файл должен содержать 32 шестнадцатеричные цифры (допускаются пробелы и один перевод "
    "строки), две половины по 16 цифр должны совпадать.";

std::string Refused(const std::string& path, const std::string& rule) {
    return "Файл ключа слота 9 отклонён:\n" + path + "\n" + rule;
}

// The 32 digits of the text in key, or false.
bool ParseKeyText(const char* text, size_t length, TKeyBytes& key) {
    if (length > 0 && text[length - 1] == '\n') {
        --length;
        if (length > 0 && text[length - 1] == '\r') {
            --length;
        }
    }
    char digits[32];
    size_t count = 0;
    bool ok = true;
    for (size_t i = 0; i < length && ok; ++i) {
        char ch = text[i];
        if (ch == ' ' || ch == '\t') {
            continue;
        }
        if (ch >= 'a' && ch <= 'f') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
        if (!IsUpperHexDigit(ch) || count == sizeof digits) {
            ok = false;
            break;
        }
        digits[count++] = ch;
    }
    ok = ok && count == sizeof digits;
    if (ok) {
        key.Resize(16);
        HexToBytes(digits, key.Data(), sizeof digits);
    }
    SecureWipe(digits, sizeof digits);
    return ok;
}

}  // namespace

std::string Slot9KeyFilePath(const TMemIniFile& settings, const std::string& applicationDirectory) {
    std::string name = settings.ReadString("General", kSlot9KeyFileKey, kDefaultSlot9KeyFile);
    if (name.empty()) {
        name = kDefaultSlot9KeyFile;
    }
    if (name.front() == '/') {
        return name;
    }
    return applicationDirectory + "/" + name;
}

std::string ReadSlot9KeyFile(const std::string& path, TKeyBytes& key) {
    key.Wipe();
    // Every check is made on the descriptor opened, so the file read is the file checked.
    TRegularFile file(path, kMaxFileSize, O_NOFOLLOW);
    const TFileError& error = file.Error();
    if (error.kind == TFileError::TKind::System && error.error == ENOENT) {
        return "Файл ключа слота 9 не найден:\n" + path + "\n" + kForm +
               " Доступ к файлу только у владельца (umask 077).";
    }
    if (error.kind == TFileError::TKind::System && error.error == ELOOP) {
        return Refused(path, "Это символическая ссылка; ключ читается только из самого файла.");
    }
    if (error.kind == TFileError::TKind::NotRegular ||
        (error.kind == TFileError::TKind::System && error.error == EISDIR)) {
        return Refused(path, "Это не обычный файл.");
    }
    if (error.kind == TFileError::TKind::TooLarge) {
        return Refused(path, kForm);
    }
    if (!file.IsOpen()) {
        return Refused(path, std::string("Файл не читается: ") + std::strerror(error.error) + ".");
    }
    if (file.Status().st_uid != geteuid()) {
        return Refused(path,
                       "Файл принадлежит другому пользователю; он должен принадлежать "
                       "пользователю, от имени которого работает программа.");
    }
    if ((file.Status().st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return Refused(path,
                       "Файл доступен группе или другим пользователям; доступ должен быть "
                       "только у владельца (chmod 600).");
    }
    char text[kMaxFileSize + 1];
    size_t length = 0;
    while (length < sizeof text) {
        const ssize_t n = file.Read(text + length, sizeof text - length);
        if (n < 0) {
            SecureWipe(text, sizeof text);
            return Refused(path,
                           std::string("Файл не читается: ") + std::strerror(error.error) + ".");
        }
        if (n == 0) {
            break;
        }
        length += static_cast<size_t>(n);
    }
    const bool parsed = length <= kMaxFileSize && ParseKeyText(text, length, key);
    SecureWipe(text, sizeof text);
    if (!parsed) {
        key.Wipe();
        return Refused(path, kForm);
    }
    if (std::memcmp(key.Data(), key.Data() + 8, 8) != 0) {
        key.Wipe();
        return Refused(path, "Две половины ключа (по 16 цифр) не совпадают.");
    }
    static const uint8_t zeros[16] = {};
    if (std::memcmp(key.Data(), zeros, 16) == 0) {
        key.Wipe();
        return Refused(path, "Нулевой ключ не допускается.");
    }
    return {};
}
