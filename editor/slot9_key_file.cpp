#include "editor/slot9_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text_utils.h"
#include "editor/mem_ini_file.h"
#include "terminal/secure_wipe.h"

namespace {

constexpr size_t kMaxFileSize = 256;

const char kForm[] =
    "Файл должен содержать 32 шестнадцатеричные цифры (допускаются пробелы и один перевод "
    "строки), две половины по 16 цифр должны совпадать.";

std::string Refused(const std::string& path, const std::string& rule) {
    return "Файл ключа слота 9 отклонён:\n" + path + "\n" + rule;
}

struct TFileHandle {
    int fd = -1;
    ~TFileHandle() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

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
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) {
            return "Файл ключа слота 9 не найден:\n" + path + "\n" + kForm +
                   " Доступ к файлу только у владельца (umask 077).";
        }
        return Refused(path, std::string("Файл не читается: ") + std::strerror(errno) + ".");
    }
    if (S_ISLNK(link.st_mode)) {
        return Refused(path, "Это символическая ссылка; ключ читается только из самого файла.");
    }
    if (!S_ISREG(link.st_mode)) {
        return Refused(path, "Это не обычный файл.");
    }
    TFileHandle file;
    file.fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (file.fd < 0 || fstat(file.fd, &opened) != 0) {
        return Refused(path, std::string("Файл не читается: ") + std::strerror(errno) + ".");
    }
    // The file read is the file checked, not one put in its place meanwhile.
    if (opened.st_dev != link.st_dev || opened.st_ino != link.st_ino || !S_ISREG(opened.st_mode)) {
        return Refused(path, "Файл заменён во время чтения.");
    }
    if (opened.st_uid != geteuid()) {
        return Refused(path,
                       "Файл принадлежит другому пользователю; он должен принадлежать "
                       "пользователю, от имени которого работает программа.");
    }
    if ((opened.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return Refused(path,
                       "Файл доступен группе или другим пользователям; доступ должен быть "
                       "только у владельца (chmod 600).");
    }
    char text[kMaxFileSize + 1];
    size_t length = 0;
    while (length < sizeof text) {
        const ssize_t n = read(file.fd, text + length, sizeof text - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SecureWipe(text, sizeof text);
            return Refused(path, std::string("Файл не читается: ") + std::strerror(errno) + ".");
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
