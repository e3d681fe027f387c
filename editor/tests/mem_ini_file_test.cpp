#include "editor/mem_ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/code_page.h"

namespace {

TEST(MemIniFile, CaseInsensitiveSectionsAndKeys) {
    TMemIniFile ini;
    ini.LoadFromBytes(
        "[General]\r\nComPort = 3\r\nbroken line\r\n; "
        "note\r\n[BitMask01]\r\nCase0=\r\nCase1=X\r\n");
    EXPECT_EQ(3, ini.ReadInteger("general", "COMPORT", 1));
    EXPECT_TRUE(ini.SectionExists("bitmask01"));
    EXPECT_TRUE(ini.ValueExists("Bitmask01", "case0"));  // an empty value exists
    EXPECT_EQ("", ini.ReadString("Bitmask01", "case0", "default"));
    EXPECT_EQ("X", ini.ReadString("Bitmask01", "CASE1", ""));
    EXPECT_FALSE(ini.ValueExists("Bitmask01", "case2"));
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
    EXPECT_EQ(-1, ini.ReadInteger("General", "Big", -1));
}

TEST(MemIniFile, UnchangedLinesKeepTheirBytes) {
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
    EXPECT_EQ("Да", ini.ReadString("wizard", "вопрос", ""));
    ini.WriteInteger("General", "ComPort", 2);
    ini.WriteString("WIZARD", "Ответ", "Нет");
    EXPECT_EQ(Utf8ToCp1251("[WIZARD]\nВопрос=Да\nОтвет=Нет\n[General]\nComPort=2\n"),
              ini.SaveToBytes());
}

TEST(MemIniFile, SavesThroughATemporaryFile) {
    char pattern[] = "/tmp/ini_test_XXXXXX";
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
    std::remove(path.c_str());
    rmdir(pattern);
}

}  // namespace
