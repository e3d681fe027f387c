#include "editor/device/serial_numbers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/code_page.h"
#include "editor/model/app_exception.h"
#include "editor/files/append_file.h"
#include "editor/device/device_session.h"
#include "editor/form/korvel_form.h"
#include "editor/form/main_window_shell.h"
#include "terminal/smart_pad.h"
#include "terminal/tests/support/scaled_clock.h"
#include "terminal/tests/support/terminal_simulator.h"

namespace {

TMemIniFile Ini(const std::string& text) {
    TMemIniFile ini;
    ini.LoadFromBytes(text);
    return ini;
}

TEST(SerialEntry, BuildsTheModelLetterAndTheLastElevenCharacters) {
    struct Row {
        const char* name;
        char letter;
        const char* text;
        const char* entry;
    };
    const Row rows[] = {
        {.name = "separators skipped", .letter = 'C', .text = "12-34", .entry = "C00000001234"},
        {.name = "example", .letter = 'A', .text = "12345678", .entry = "A00012345678"},
        {.name = "eleven exactly", .letter = 'B', .text = "ABCDEFGHIJK", .entry = "BABCDEFGHIJK"},
        {.name = "overlong keeps the last eleven",
         .letter = 'B',
         .text = "9876543210123456",
         .entry = "B43210123456"},
        {.name = "only separators", .letter = 'D', .text = " -/;. ", .entry = "D00000000000"},
        {.name = "lower case as the field shows it",
         .letter = 'A',
         .text = "ab-12",
         .entry = "A0000000AB12"},
        {.name = "Cyrillic skipped", .letter = 'A', .text = "Ж12Я3", .entry = "A00000000123"},
        {.name = "line breaks never reach the file",
         .letter = 'A',
         .text = "1;\r\n2",
         .entry = "A00000000012"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.entry, BuildSerialEntry(row.letter, row.text));
    }
}

TEST(SerialEntry, BlankTextAndBranchNumbers) {
    EXPECT_TRUE(IsBlankText(""));
    EXPECT_TRUE(IsBlankText("    "));
    EXPECT_FALSE(IsBlankText(" - "));
    struct Row {
        const char* text;
        int branch;
    };
    const Row rows[] = {{"1234", 1234}, {"    ", 0},  {"____", 0}, {"", 0},
                        {"12  ", 12},   {" 7 9", 79}, {"0000", 0}, {"0042", 42}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.branch, ParseBranchNumber(row.text));
    }
}

TEST(SerialSettings, ModelsEndAtTheFirstGapAndGetDefaultLetters) {
    struct Row {
        const char* name;
        const char* ini;
        std::vector<TPinPadModel> models;
    };
    const Row rows[] = {
        {.name = "no section", .ini = "[General]\nComPort=1\n", .models = {}},
        {.name = "letters given and empty",
         .ini = "[Models]\nModel1=Alpha\nChar1=K\nModel2=Beta\nChar2=\nModel3=Gamma\n",
         .models = {{"Alpha", 'K'}, {"Beta", 'B'}, {"Gamma", 'C'}}},
        {.name = "a gap ends the list",
         .ini = "[Models]\nModel1=Alpha\nModel2=Beta\nModel4=Delta\n",
         .models = {{"Alpha", 'A'}, {"Beta", 'B'}}},
        {.name = "an empty name ends the list",
         .ini = "[Models]\nModel1=Alpha\nModel2=\nModel3=Gamma\n",
         .models = {{"Alpha", 'A'}}},
        {.name = "first character, keys in any case and order",
         .ini = "[models]\nchar2=XYZ\nMODEL2=Beta\nModel1=Alpha\n",
         .models = {{"Alpha", 'A'}, {"Beta", 'X'}}},
        {.name = "a letter that is not one ASCII character",
         .ini = "[Models]\nModel1=Alpha\nChar1=Б\nModel2=Beta\nChar2=\x01\n",
         .models = {{"Alpha", 'A'}, {"Beta", 'B'}}},
        {.name = "a repeated key: the first counts",
         .ini = "[Models]\nModel1=Alpha\nModel1=Other\n",
         .models = {{"Alpha", 'A'}}},
        {.name = "a repeat in another case and in a second part of the section",
         .ini = "[Models]\nModel1=Alpha\nChar1=K\n[Models]\nMODEL1=Other\nchar1=Q\nModel2=Beta\n",
         .models = {{"Alpha", 'K'}, {"Beta", 'B'}}},
        {.name = "keys that only look like the numbers",
         .ini = "[Models]\nModel1=Alpha\nModel02=Beta\nМodel2=Cyrillic M\nModel 2=Gap\n",
         .models = {{"Alpha", 'A'}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.models, ReadPinPadModels(Ini(row.ini)));
    }
}

TEST(SerialSettings, ModelNamesFromACp1251FileAreCutAtTheSettingsField) {
    const std::string longName(120, 'N');
    const auto models = ReadPinPadModels(
        Ini(Utf8ToCp1251("[Models]\r\nModel1=Пинпад\r\nModel2=" + longName + "\r\n")));
    ASSERT_EQ(2u, models.size());
    EXPECT_EQ("Пинпад", models[0].name);
    EXPECT_EQ(std::string(99, 'N'), models[1].name);
}

TEST(SerialSettings, BankCodesFromTheKeys) {
    struct Row {
        const char* name;
        const char* ini;
        std::vector<TTerritorialBank> banks;
    };
    const Row rows[] = {
        {.name = "no section", .ini = "", .banks = {}},
        {.name = "leading letters stripped",
         .ini = "[Terbanks]\nTB38=Северный\n16=Западный\nTB-05=Пятый\n",
         .banks = {{38, "Северный"}, {16, "Западный"}, {5, "Пятый"}}},
        {.name = "no digit, empty name, digits then letters: skipped",
         .ini = "[Terbanks]\nTB=Без кода\n44=\n38A=Смешанный\n3 8=Пробел\n52=Верный\n",
         .banks = {{52, "Верный"}}},
        {.name = "a code beyond 32 bits is skipped",
         .ini = "[Terbanks]\nTB99999999999=Огромный\nTB2147483648=Сверх\nTB2147483647=Край\n",
         .banks = {{2147483647, "Край"}}},
        {.name = "repeated keys each count, in file order",
         .ini = "[Terbanks]\nTB38=Первый\nTB38=Второй\n[General]\nX=1\n[TERBANKS]\n7=Седьмой\n",
         .banks = {{38, "Первый"}, {38, "Второй"}, {7, "Седьмой"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.banks, ReadTerritorialBanks(Ini(row.ini)));
    }
}

TEST(SerialSettings, TheSampleSettingsCarryModelsAndBanks) {
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(PROJECT_SOURCE_DIR "/samples/SETTINGS.INI"));
    EXPECT_EQ((std::vector<TPinPadModel>{{"PP-100", 'A'}, {"PP-200", 'B'}, {"PP-300 Combo", 'C'}}),
              ReadPinPadModels(ini));
    EXPECT_EQ((std::vector<TTerritorialBank>{
                  {16, "Центральный тербанк"}, {38, "Северный тербанк"}, {52, "Южный тербанк"}}),
              ReadTerritorialBanks(ini));
}

TEST(SerialFile, LinesHaveTheFixedShape) {
    struct Row {
        const char* entry;
        const char* model;
        int32_t bank;
        int branch;
        const char* line;
    };
    const Row rows[] = {
        {"A00012345678", "Alpha", 38, 1234, "POS;A00012345678;Alpha;K;T;38;1234\r\n"},
        {"C00000001234", "Gamma", 5, 7, "POS;C00000001234;Gamma;K;T;05;0007\r\n"},
        {"B00000000000", "", 123, 12345, "POS;B00000000000;;K;T;123;12345\r\n"},
        {"A00000000001", "Z", 2147483647, 1, "POS;A00000000001;Z;K;T;2147483647;0001\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(row.line, FormatSerialLine(row.entry, row.model, row.bank, row.branch));
    }
}

TEST(SerialFile, TextInTheSettingsEncoding) {
    const std::vector<TPinPadModel> models{{"Пинпад", 'P'}, {"Beta", 'B'}};
    const std::vector<TSerialEntry> entries{{"P00000000001", 0}, {"B00000000002", 1}};
    const std::string utf8 =
        "POS;P00000000001;Пинпад;K;T;38;0012\r\nPOS;B00000000002;Beta;K;T;38;0012\r\n";
    EXPECT_EQ(utf8, SerialFileText(entries, models, 38, 12, TMemIniFile::TEncoding::Utf8));
    EXPECT_EQ(Utf8ToCp1251(utf8),
              SerialFileText(entries, models, 38, 12, TMemIniFile::TEncoding::Cp1251));
    EXPECT_EQ("", SerialFileText({}, models, 38, 12, TMemIniFile::TEncoding::Utf8));
}

TEST(SerialFile, DeviceBytesInTheField) {
    EXPECT_EQ("K12345678901", SerialFieldText("K12345678901"));
    EXPECT_EQ("K1234", SerialFieldText("K1234\0\0\0\0\0\0\0", 12));
    EXPECT_EQ("k1;3?", SerialFieldText("k1;3\x7f", 5));
    EXPECT_EQ("A?B?", SerialFieldText("A\nB\xC0", 4));
    EXPECT_EQ(0, FindModelByLetter({{"A", 'K'}, {"B", 'C'}, {"C", 'C'}}, 'K'));
    EXPECT_EQ(1, FindModelByLetter({{"A", 'K'}, {"B", 'C'}, {"C", 'C'}}, 'C'));
    EXPECT_EQ(-1, FindModelByLetter({{"A", 'K'}}, 'k'));
}

class AppendFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/append_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Content(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string dir_;
};

TEST_F(AppendFileTest, CreatesAndAppends) {
    const std::string path = dir_ + "/Serial.txt";
    ASSERT_EQ(0, AppendToFile(path, ""));  // created, even with nothing to write
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ("", Content(path));
    ASSERT_EQ(0, AppendToFile(path, "POS;1\r\n"));
    ASSERT_EQ(0, AppendToFile(path, "POS;2\r\nPOS;3\r\n"));
    EXPECT_EQ("POS;1\r\nPOS;2\r\nPOS;3\r\n", Content(path));
}

TEST_F(AppendFileTest, OpenAndWriteFailuresAreReported) {
    const std::string inPlace = dir_ + "/Serial.txt";
    ASSERT_EQ(0, mkdir(inPlace.c_str(), 0755));  // a directory where the file would be
    EXPECT_EQ(EISDIR, AppendToFile(inPlace, "POS;1\r\n"));

    const std::string full = dir_ + "/full.txt";
    ASSERT_EQ(0, symlink("/dev/full", full.c_str()));
    EXPECT_EQ(ENOSPC, AppendToFile(full, "POS;1\r\n"));

    EXPECT_EQ(ENOENT, AppendToFile(dir_ + "/missing/Serial.txt", "POS;1\r\n"));
}

// A write that stops part-way (here at the file-size limit) leaves no part of the new lines.
TEST_F(AppendFileTest, APartWrittenAppendIsTakenBack) {
    const std::string path = dir_ + "/Serial.txt";
    ASSERT_EQ(0, AppendToFile(path, "POS;old\r\n"));
    struct rlimit old {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    struct rlimit limited = old;
    limited.rlim_cur = 16;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    const int error = AppendToFile(path, "POS;new-line-1\r\nPOS;new-line-2\r\n");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(EFBIG, error);
    EXPECT_EQ("POS;old\r\n", Content(path));
}

// The serial number read as the dialog reads it: from a terminal in binary mode, from a PIN pad
// in ASCII mode after the binary attempt failed.
class DeviceSerialTest : public ::testing::Test {
  protected:
    DeviceSerialTest() {
        savedPort_ = ComPortNumber;
        ComPortNumber = 9;
        KorvelForm = &form_;
    }
    ~DeviceSerialTest() override {
        KorvelForm = nullptr;
        ComPortNumber = savedPort_;
        unsetenv("COM9");
    }
    void Start(TerminalSimulator::Personality personality) {
        TerminalSimulator::Options options;
        options.personality = personality;
        sim_ = std::make_unique<TerminalSimulator>(options);
        setenv("COM9", sim_->SlavePath().c_str(), 1);
    }
    std::string Read() {
        TNoDeviceWindow window;
        TDeviceSession session(window, {.waitCursor = true, .suppressPump = 1}, pad_);
        return ReadDeviceSerialNumber(session);
    }
    bool LinkClosed() const {
        return pad_.Connector && pad_.Connector->GetState() == TComConnector::kStateClosed;
    }
    ScaledClock clock_{4};
    std::unique_ptr<TerminalSimulator> sim_;
    TKorvelForm form_;
    TSmartPad pad_;
    int savedPort_ = 1;
};

TEST_F(DeviceSerialTest, TerminalAndPinPad) {
    Start(TerminalSimulator::Personality::Terminal);
    sim_->SetSerialNumber("K12345678901");
    EXPECT_EQ("K12345678901", Read());
    EXPECT_TRUE(LinkClosed());

    Start(TerminalSimulator::Personality::PinPad);
    sim_->SetPinPadSerialText("12");  // a reply shorter than a serial number
    try {
        Read();
        FAIL() << "no exception";
    } catch (const EAppException& e) {
        EXPECT_STREQ("В пин-паде устаревшая версия ПО!", e.what());
        EXPECT_EQ(0, e.Code());  // the pad answered; only the reply was short
    }
    EXPECT_TRUE(LinkClosed());
    sim_->SetPinPadSerialText("  0012345678    ");
    EXPECT_EQ("C00012345678", Read());
    EXPECT_TRUE(LinkClosed());
}

}  // namespace
