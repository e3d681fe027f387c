/*
 * Feeds INI texts from byte literals and temporary files to a TMemIniFile, then checks what the
 * lookups return and what bytes a save gives back. The Cyrillic literals here are UTF-8; a test
 * that needs another encoding converts them first, yet the values it reads are compared with UTF-8
 * again. The write tests expect an edit to touch its own line and leave the others byte for byte.
 * No test depends on another, as each fills its own objects.
 */
#include "editor/files/mem_ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/code_page.h"
#include "core/tests/support/external_tool.h"

namespace {

TEST(MemIniFile, CaseInsensitiveSectionsAndKeys) {
    TMemIniFile ini;
    // The line without an equals sign and the note belong to [General], yet neither may turn up as
    // a key in the ReadSection check below.
    ini.LoadFromBytes(
        "[General]\r\nComPort = 3\r\nbroken line\r\n; "
        "note\r\n[BitMask01]\r\nCase0=\r\nCase1=X\r\n");
    EXPECT_EQ(3, ini.ReadInteger("general", "COMPORT", 1));
    EXPECT_TRUE(ini.SectionExists("bitmask01"));
    EXPECT_TRUE(ini.ValueExists("Bitmask01", "case0"));  // an empty value exists
    EXPECT_EQ("", ini.ReadString("Bitmask01", "case0", "default"));
    EXPECT_EQ("X", ini.ReadString("Bitmask01", "CASE1", ""));
    EXPECT_FALSE(ini.ValueExists("Bitmask01", "case2"));
    // Lookups ignore letter case, but the lists return names as the text spells them and in its
    // order.
    EXPECT_EQ((std::vector<std::string>{"General", "BitMask01"}), ini.ReadSections());
    EXPECT_EQ((std::vector<std::string>{"ComPort"}), ini.ReadSection("GENERAL"));
    EXPECT_EQ(7, ini.ReadInteger("General", "missing", 7));
}

TEST(MemIniFile, SectionLinesInTextOrderWithRepeatedKeysAndSections) {
    TMemIniFile ini;
    ini.LoadFromBytes(Utf8ToCp1251(
        "[Terbanks]\r\nTB38 = Северный \r\n; note\r\nno equals sign\r\nTB38=Второй\r\n"
        "=no key\r\n[General]\r\nComPort=1\r\n[terbanks]\r\n16=Московский\r\nEmpty=\r\n"));
    using L = TMemIniFile::TKeyLine;
    // Both spellings of the section are read as one, across the [General] between them. TB38 stays
    // twice, a line starting with the equals sign has an empty key, and the spaces around "TB38 =
    // Северный " are trimmed.
    EXPECT_EQ((std::vector<L>{{"TB38", "Северный"},
                              {"TB38", "Второй"},
                              {"", "no key"},
                              {"16", "Московский"},
                              {"Empty", ""}}),
              ini.ReadSectionLines("TERBANKS"));
    EXPECT_EQ((std::vector<L>{{"ComPort", "1"}}), ini.ReadSectionLines("General"));
    EXPECT_TRUE(ini.ReadSectionLines("Models").empty());
}

TEST(MemIniFile, NonNumericGivesTheDefault) {
    TMemIniFile ini;
    ini.LoadFromBytes("[General]\nComPort=x3\nSpeed=115200\nBig=99999999999\n");
    EXPECT_EQ(1, ini.ReadInteger("General", "ComPort", 1));
    EXPECT_EQ(115200, ini.ReadInteger("General", "Speed", 0));
    // 99999999999 is beyond 2147483647, the largest 32-bit integer, so the default comes back
    // rather than a wrapped or clamped number.
    EXPECT_EQ(-1, ini.ReadInteger("General", "Big", -1));
}

TEST(MemIniFile, UnchangedLinesKeepTheirBytes) {
    // The UTF-8 mark, the blank line and the space after the last value are there to be lost by a
    // careless rewrite; all three must survive.
    std::string text =
        "\xEF\xBB\xBF[General]\r\nComPort=1\r\n\r\n[WIZARD]\r\nQUESTION = Вопрос \r\n";
    TMemIniFile ini;
    ini.LoadFromBytes(text);
    EXPECT_EQ(TMemIniFile::TEncoding::Utf8, ini.Encoding());
    EXPECT_EQ(text, ini.SaveToBytes());
    ini.WriteString("General", "ComPort", "1");  // same value: nothing changes
    EXPECT_FALSE(ini.Modified());
    ini.WriteInteger("General", "ComPort", 4);
    ini.WriteString("General", "ShowTags", "1");
    ini.WriteString("New", "Key", "Значение");
    // ShowTags goes after the last key of [General] and before the blank line, while the unknown
    // section is added at the end of the text.
    EXPECT_EQ(
        "\xEF\xBB\xBF[General]\r\nComPort=4\r\nShowTags=1\r\n\r\n[WIZARD]\r\nQUESTION = Вопрос \r\n"
        "[New]\r\nKey=Значение\r\n",
        ini.SaveToBytes());
}

TEST(MemIniFile, Cp1251TextIsReadAndWrittenBackAsCp1251) {
    std::string text = Utf8ToCp1251("[WIZARD]\nВопрос=Да\n[General]\nComPort=1\n");
    TMemIniFile ini;
    ini.LoadFromBytes(text);
    EXPECT_EQ(TMemIniFile::TEncoding::Cp1251, ini.Encoding());
    // The key is asked for in UTF-8 and in lower case, so the case folding must cover Cyrillic
    // letters too.
    EXPECT_EQ("Да", ini.ReadString("wizard", "вопрос", ""));
    ini.WriteInteger("General", "ComPort", 2);
    ini.WriteString("WIZARD", "Ответ", "Нет");
    // The added line ends in a bare LF like its neighbours, and stands in its own section, not at
    // the end of the text.
    EXPECT_EQ(Utf8ToCp1251("[WIZARD]\nВопрос=Да\nОтвет=Нет\n[General]\nComPort=2\n"),
              ini.SaveToBytes());
}

TEST(MemIniFile, Utf16TextWithItsMarkIsReadAndWrittenBackAsUtf16) {
    const std::string text = "[General]\r\nComPort = 3\r\n[WIZARD]\r\nQUESTION=Какой терминал?\r\n";
    for (const char* code : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(code);
        const bool bigEndian = std::string(code) == "UTF-16BE";
        const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // Iconv adds no byte order mark when the target names its byte order, so the mark is put
        // in front by hand.
        const std::string bytes = mark + coretest::Iconv("UTF-8", code, text);
        TMemIniFile ini;
        ini.LoadFromBytes(bytes);
        EXPECT_EQ(bigEndian ? TMemIniFile::TEncoding::Utf16Be : TMemIniFile::TEncoding::Utf16Le,
                  ini.Encoding());
        EXPECT_FALSE(ini.NotText());
        EXPECT_EQ(3, ini.ReadInteger("General", "ComPort", 1));
        EXPECT_EQ("Какой терминал?", ini.ReadString("wizard", "question", ""));
        EXPECT_EQ(bytes, ini.SaveToBytes());
        ini.WriteInteger("General", "ComPort", 4);
        ini.WriteString("Новый", "Ключ", "Значение");
        const std::string saved = ini.SaveToBytes();
        ASSERT_EQ(mark, saved.substr(0, 2));
        // The two mark bytes are cut off first, or they would come back as an extra character
        // before [General]. The rewritten line also loses the spaces it had around its equals
        // sign.
        EXPECT_EQ(
            "[General]\r\nComPort=4\r\n[WIZARD]\r\nQUESTION=Какой терминал?\r\n"
            "[Новый]\r\nКлюч=Значение\r\n",
            coretest::Iconv(code, "UTF-8", saved.substr(2)));
    }
}

TEST(MemIniFile, NulBytesOutsideUtf16AreNoText) {
    // The last row gives its length, 23, because a string built from the bare literal would end at
    // the NUL, after 20 bytes.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"UTF-16 without its mark",
         coretest::Iconv("UTF-8", "UTF-16LE", "[General]\r\nComPort=3\r\n")},
        {"UTF-32 with its mark",
         "\xFF\xFE" + coretest::Iconv("UTF-8", "UTF-32LE", "[General]\r\n")},
        {"UTF-16 with an odd byte", "\xFF\xFE" + coretest::Iconv("UTF-8", "UTF-16LE", "[A]") + "x"},
        {"a NUL in an 8-bit text", std::string("[General]\r\nComPort=3\0\r\n", 23)},
    };
    coretest::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("SETTINGS.INI");
        coretest::WriteFileBytes(path, std::vector<uint8_t>(row.bytes.begin(), row.bytes.end()));
        TMemIniFile ini;
        // Loading still succeeds for such bytes; only NotText and the empty section list tell that
        // nothing was understood.
        ASSERT_TRUE(ini.LoadFromFile(path));
        EXPECT_TRUE(ini.NotText());
        EXPECT_TRUE(ini.ReadSections().empty());
        ini.WriteInteger("General", "ComPort", 5);
        // Even with a value written, the save is refused, so a file that could not be read is
        // never replaced by the one key known here.
        EXPECT_FALSE(ini.SaveToFile(path));
        const std::vector<uint8_t> kept = coretest::ReadFileBytes(path);
        EXPECT_EQ(row.bytes, std::string(kept.begin(), kept.end()));
        // The refusal belongs to the loaded text, not to the object: loading a readable one lifts
        // it.
        ini.LoadFromBytes("[General]\nComPort=2\n");
        EXPECT_FALSE(ini.NotText());
    }
}

TEST(MemIniFile, ChangesApplyToAnotherReadingOfTheFile) {
    TMemIniFile ini;
    ini.LoadFromBytes("[General]\nComPort=1\nSpeed=9600\n[Old]\nA=1\n");
    EXPECT_FALSE(ini.HasChanges());
    ini.WriteInteger("General", "ComPort", 1);  // written, though the value stays
    ini.WriteString("General", "Speed", "115200");
    ini.WriteString("General", "ShowTags", "1");
    // Adding a key and deleting it again must leave no trace in the other text, which never had
    // it.
    ini.DeleteKey("General", "ShowTags");
    ini.EraseSection("Old");
    EXPECT_TRUE(ini.HasChanges());
    // The file as another program left it meanwhile: its own lines stay as they are.
    TMemIniFile now;
    now.LoadFromBytes(
        "; edited\r\n[General]\r\nComPort=7\r\nSpeed = 9600\r\n[Old]\r\nA=2\r\n"
        "[Added]\r\nB=3\r\n");
    ini.ApplyChangesTo(now);
    // ComPort goes from 7 to 1 because the write was recorded, and [Old] goes with the A=2 it has
    // gained meanwhile. The note and [Added] were never touched here, so they stay.
    EXPECT_EQ("; edited\r\n[General]\r\nComPort=1\r\nSpeed=115200\r\n[Added]\r\nB=3\r\n",
              now.SaveToBytes());
    ini.LoadFromBytes("[General]\n");
    EXPECT_FALSE(ini.HasChanges());
}

TEST(MemIniFile, SavesThroughATemporaryFile) {
    char pattern[] = "/tmp/ini_test_XXXXXX";
    // mkdtemp writes the real name over the X characters, which is why the pattern is a writable
    // array.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    std::string path = std::string(pattern) + "/SETTINGS.INI";
    TMemIniFile ini;
    EXPECT_TRUE(ini.LoadFromFile(path));  // a missing file is an empty text
    ini.WriteInteger("General", "ComPort", 5);
    ASSERT_TRUE(ini.SaveToFile(path));
    TMemIniFile back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(5, back.ReadInteger("General", "ComPort", 1));
    EXPECT_FALSE(ini.SaveToFile(std::string(pattern) + "/missing/SETTINGS.INI"));
    std::ofstream(path, std::ios::trunc).close();
    EXPECT_TRUE(back.LoadFromFile(path));  // an empty file is an empty text
    EXPECT_FALSE(back.SectionExists("General"));
    // The file goes first, as rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(pattern);
}

}  // namespace
