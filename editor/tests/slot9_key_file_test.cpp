// The slot-9 key file: 32 hexadecimal digits with equal halves in a file only its owner may use,
// named by SETTINGS.INI. Refusals name the file and the rule.
#include "editor/device/slot9_key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/tests/support/odd_files.h"
#include "core/text_utils.h"
#include "editor/files/mem_ini_file.h"

namespace {

class Slot9KeyFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/slot9-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Write(const std::string& name, const std::string& content, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        chmod(path.c_str(), mode);
        return path;
    }
    static std::string HexOf(const TKeyBytes& key) {
        std::string text(2 * key.Size(), '\0');
        BytesToHex(key.Data(), text.data(), key.Size());
        return text;
    }

    std::string dir_;
};

constexpr char kGood[] = "0123456789ABCDEF0123456789ABCDEF";

TEST_F(Slot9KeyFile, AcceptedForms) {
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
    };
    const Case cases[] = {
        {"Plain0600", kGood, 0600},
        {"LineEnd", std::string(kGood) + "\n", 0600},
        {"CrLf", std::string(kGood) + "\r\n", 0600},
        {"Blanks", "01234567 89ABCDEF\t01234567 89ABCDEF \n", 0600},
        {"LowerCase", "0123456789abcdef0123456789abcdef", 0600},
        {"ReadOnly0400", kGood, 0400},
    };
    for (const Case& c : cases) {
        TKeyBytes key;
        EXPECT_EQ(ReadSlot9KeyFile(Write(c.name, c.content, c.mode), key), "") << c.name;
        EXPECT_EQ(HexOf(key), kGood) << c.name;
    }
}

TEST_F(Slot9KeyFile, RefusedFilesNameTheFileAndTheRule) {
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        const char* rule;
    };
    const Case cases[] = {
        {"Group0640", kGood, 0640, "доступен группе или другим пользователям"},
        {"Others0604", kGood, 0604, "доступен группе или другим пользователям"},
        {"GroupWrite0620", kGood, 0620, "доступен группе или другим пользователям"},
        {"Short", "0123456789ABCDEF0123456789ABCD", 0600, "32 шестнадцатеричные цифры"},
        {"Long", std::string(kGood) + "01", 0600, "32 шестнадцатеричные цифры"},
        {"Empty", "", 0600, "32 шестнадцатеричные цифры"},
        {"NonHex", "0123456789ABCDEG0123456789ABCDEG", 0600, "32 шестнадцатеричные цифры"},
        {"TwoLineEnds", std::string(kGood) + "\n\n", 0600, "32 шестнадцатеричные цифры"},
        {"LineEndInside", "0123456789ABCDEF\n0123456789ABCDEF", 0600, "32 шестнадцатеричные цифры"},
        {"Huge", std::string(4096, ' ') + kGood, 0600, "32 шестнадцатеричные цифры"},
        {"UnequalHalves", "0123456789ABCDEFFEDCBA9876543210", 0600, "не совпадают"},
        {"AllZero", std::string(32, '0'), 0600, "Нулевой ключ"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.content, c.mode);
        TKeyBytes key;
        const std::string message = ReadSlot9KeyFile(path, key);
        EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.rule), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(key.Size(), 0u) << c.name;
    }
}

TEST_F(Slot9KeyFile, MissingLinkedAndOddFilesAreRefused) {
    TKeyBytes key;
    const std::string missing = dir_ + "/slot9.key";
    std::string message = ReadSlot9KeyFile(missing, key);
    EXPECT_NE(message.find("не найден"), std::string::npos) << message;
    EXPECT_NE(message.find(missing), std::string::npos) << message;
    EXPECT_NE(message.find("umask 077"), std::string::npos) << message;

    const std::string target = Write("real.key", kGood, 0600);
    const std::string link = dir_ + "/link.key";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    message = ReadSlot9KeyFile(link, key);
    EXPECT_NE(message.find("символическая ссылка"), std::string::npos) << message;
    EXPECT_EQ(key.Size(), 0u);

    const std::string directory = dir_ + "/dir.key";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    message = ReadSlot9KeyFile(directory, key);
    EXPECT_NE(message.find("не обычный файл"), std::string::npos) << message;

    // Refused at once: a FIFO that nothing writes to never holds the reader.
    const std::string fifo = dir_ + "/fifo.key";
    coretest::MakeOddFile(fifo, coretest::TOddFile::Fifo);
    message = ReadSlot9KeyFile(fifo, key);
    EXPECT_NE(message.find("не обычный файл"), std::string::npos) << message;
    EXPECT_NE(message.find(fifo), std::string::npos) << message;
    const std::string zero = dir_ + "/zero.key";
    coretest::MakeOddFile(zero, coretest::TOddFile::DevZeroLink);
    message = ReadSlot9KeyFile(zero, key);
    EXPECT_NE(message.find("символическая ссылка"), std::string::npos) << message;
    EXPECT_EQ(key.Size(), 0u);
}

TEST_F(Slot9KeyFile, SettingsNameTheFile) {
    struct Case {
        const char* settings;
        std::string path;
    };
    const Case cases[] = {
        {"", "/app/slot9.key"},
        {"[General]\nSlot9KeyFile=\n", "/app/slot9.key"},
        {"[General]\nSlot9KeyFile=keys/pinpad.key\n", "/app/keys/pinpad.key"},
        {"[General]\nSlot9KeyFile=/etc/korvel/slot9.key\n", "/etc/korvel/slot9.key"},
    };
    for (const Case& c : cases) {
        const std::string ini = Write("settings.ini", c.settings, 0600);
        TMemIniFile settings;
        settings.LoadFromFile(ini);
        EXPECT_EQ(Slot9KeyFilePath(settings, "/app"), c.path) << c.settings;
    }
}

}  // namespace
