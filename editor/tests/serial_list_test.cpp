// The serial-number dialog's lists without its widgets: starting from SETTINGS.INI, adding with
// its refusals, deleting after the question, the checks before OK, the appended Serial.txt in a
// temporary directory and the model of a serial number read from the device.
#include "editor/form/serial_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/code_page.h"
#include "editor/tests/support/scripted_ui.h"

namespace {

namespace fs = std::filesystem;
using TCall = TScriptedUi::TCallKind;

const char kSettings[] =
    "[Models]\r\nModel1=Alpha\r\nChar1=A\r\nModel2=Beta\r\nChar2=B\r\nModel3=Gamma\r\nChar3=C\r\n"
    "Model4=Kappa\r\nChar4=K\r\n"
    "[Terbanks]\r\nTB38=Северный банк\r\nTB16=Южный банк\r\n";

class SerialListTest : public ::testing::Test {
  protected:
    SerialListTest() {
        settings_.LoadFromBytes(kSettings);
        list_.Start(settings_);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> rows;
        for (const TSerialEntry& entry : list_.Entries()) {
            rows.push_back(entry.entry);
        }
        return rows;
    }

    TMemIniFile settings_;
    TScriptedUi ui_;
    TScopedUi scoped_{ui_};
    TSerialList list_;
};

TEST_F(SerialListTest, EveryStartReadsTheSettingsWithAnEmptyList) {
    ASSERT_EQ(TSerialMissing::Nothing, list_.Add(0, "1"));
    settings_.LoadFromBytes("[Models]\r\nModel1=Delta\r\n");
    list_.Start(settings_);
    EXPECT_TRUE(list_.Entries().empty());
    EXPECT_EQ((std::vector<TPinPadModel>{{"Delta", 'A'}}), list_.Models());
    EXPECT_TRUE(list_.Banks().empty());
}

TEST_F(SerialListTest, AddTakesAModelAndASerialNumber) {
    struct Row {
        const char* name;
        int model;
        const char* typed;
        TSerialMissing missing;
        const char* entry = "";
    };
    const Row rows[] = {
        {.name = "no model", .model = -1, .typed = "123", .missing = TSerialMissing::Model},
        {.name = "past the models", .model = 4, .typed = "123", .missing = TSerialMissing::Model},
        {.name = "the model first", .model = -1, .typed = "", .missing = TSerialMissing::Model},
        {.name = "empty", .model = 0, .typed = "", .missing = TSerialMissing::SerialNumber},
        {.name = "spaces", .model = 0, .typed = "   ", .missing = TSerialMissing::SerialNumber},
        {.name = "separators skipped",
         .model = 2,
         .typed = "12-34",
         .missing = TSerialMissing::Nothing,
         .entry = "C00000001234"},
        {.name = "upper case",
         .model = 0,
         .typed = "ab5",
         .missing = TSerialMissing::Nothing,
         .entry = "A00000000AB5"},
        {.name = "the last eleven",
         .model = 3,
         .typed = "123456789012345",
         .missing = TSerialMissing::Nothing,
         .entry = "K56789012345"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = list_.Entries().size();
        EXPECT_EQ(row.missing, list_.Add(row.model, row.typed));
        if (row.missing != TSerialMissing::Nothing) {
            EXPECT_EQ(before, list_.Entries().size());
            continue;
        }
        ASSERT_EQ(before + 1, list_.Entries().size());
        EXPECT_EQ(row.entry, list_.Entries().back().entry);
        EXPECT_EQ(row.model, list_.Entries().back().model);
    }
    EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(SerialListTest, MessagesOfWhatIsMissing) {
    struct Row {
        TSerialMissing missing;
        const char* message;
    };
    const Row rows[] = {
        {TSerialMissing::Model, "Не указана модель!"},
        {TSerialMissing::SerialNumber, "Не указан серийный номер!"},
        {TSerialMissing::Bank, nullptr},  // a beep only
        {TSerialMissing::Branch, nullptr},
        {TSerialMissing::Nothing, nullptr},
    };
    for (const Row& row : rows) {
        const char* message = SerialMissingMessage(row.missing);
        EXPECT_EQ(std::string(row.message ? row.message : "-"), message ? message : "-");
    }
}

TEST_F(SerialListTest, DeleteAsksFirst) {
    for (const char* typed : {"1", "2", "3"}) {
        ASSERT_EQ(TSerialMissing::Nothing, list_.Add(1, typed));
    }
    ui_.AnswerMessage(TDialogResult::No).AnswerMessage(TDialogResult::Yes);
    EXPECT_FALSE(list_.Delete(1));
    EXPECT_EQ(3u, list_.Entries().size());
    EXPECT_TRUE(list_.Delete(1));
    EXPECT_EQ((std::vector<std::string>{"B00000000001", "B00000000003"}), Listed());
    const auto questions = ui_.CallsOf(TCall::Message);
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ("Вы действительно хотите удалить номер\n\"B00000000002\"", questions[0].text);
    EXPECT_EQ(TMessageKind::Confirmation, questions[0].messageKind);
    EXPECT_EQ(unsigned{kButtonsYesNo}, questions[0].buttons);
    // A row that is not there asks nothing.
    EXPECT_FALSE(list_.Delete(2));
    EXPECT_EQ(2u, ui_.Calls().size());
}

TEST_F(SerialListTest, OkNeedsABankAndABranchNumber) {
    struct Row {
        const char* name;
        int bank;
        const char* branch;
        TSerialMissing missing;
    };
    const Row rows[] = {
        {"no bank", -1, "1234", TSerialMissing::Bank},
        {"past the banks", 2, "1234", TSerialMissing::Bank},
        {"the bank first", -1, "", TSerialMissing::Bank},
        {"an empty branch field", 0, "", TSerialMissing::Branch},
        {"blanks", 0, "    ", TSerialMissing::Branch},
        {"zeros", 1, "0000", TSerialMissing::Branch},
        {"both", 1, "0301", TSerialMissing::Nothing},
        {"a partly filled field", 0, "12", TSerialMissing::Nothing},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.missing, list_.CloseQuery(row.bank, row.branch)) << row.name;
    }
}

TEST_F(SerialListTest, TheModelOfASerialNumberFromTheDevice) {
    struct Row {
        const char* serial;
        int model;
    };
    const Row rows[] = {
        {"K12345678901", 3}, {"C00087654321", 2}, {"Z12", -1}, {"k1", -1}, {"", -1}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.model, list_.ModelOfSerial(row.serial)) << row.serial;
    }
}

class SerialListFileTest : public SerialListTest {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/serial_list_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path() const { return dir_ + "/Serial.txt"; }
    std::string Content() const {
        std::ifstream in(Path(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string dir_;
};

TEST_F(SerialListFileTest, TheLinesGoAfterWhatTheFileHeld) {
    struct Row {
        const char* name;
        int bank;
        const char* branch;
        TMemIniFile::TEncoding encoding;
        std::string lines;
    };
    const Row rows[] = {
        {"the second bank", 1, "0301", TMemIniFile::TEncoding::Utf8,
         "POS;A00012345678;Alpha;K;T;16;0301\r\nPOS;C00000001234;Gamma;K;T;16;0301\r\n"},
        {"no bank", -1, "7", TMemIniFile::TEncoding::Utf8,
         "POS;A00012345678;Alpha;K;T;00;0007\r\nPOS;C00000001234;Gamma;K;T;00;0007\r\n"},
    };
    ASSERT_EQ(TSerialMissing::Nothing, list_.Add(0, "12345678"));
    ASSERT_EQ(TSerialMissing::Nothing, list_.Add(2, "12-34"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << "POS;old\r\n";
        EXPECT_TRUE(list_.WriteFile(Path(), row.bank, row.branch, row.encoding));
        EXPECT_EQ("POS;old\r\n" + row.lines, Content());
    }
    EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(SerialListFileTest, ModelNamesInTheEncodingOfTheSettings) {
    settings_.LoadFromBytes(Utf8ToCp1251("[Models]\r\nModel1=Пинпад\r\nChar1=P\r\n"));
    list_.Start(settings_);
    ASSERT_EQ(TSerialMissing::Nothing, list_.Add(0, "9"));
    EXPECT_TRUE(list_.WriteFile(Path(), -1, "7", settings_.Encoding()));
    EXPECT_EQ(Utf8ToCp1251("POS;P00000000009;Пинпад;K;T;00;0007\r\n"), Content());
}

TEST_F(SerialListFileTest, AnEmptyListCreatesTheFile) {
    EXPECT_TRUE(list_.WriteFile(Path(), 0, "1", TMemIniFile::TEncoding::Utf8));
    EXPECT_TRUE(fs::exists(Path()));
    EXPECT_EQ("", Content());
}

TEST_F(SerialListFileTest, AFileThatCannotTakeTheLinesIsReportedAndTheEntriesStay) {
    ASSERT_EQ(0, mkdir(Path().c_str(), 0755));
    ASSERT_EQ(TSerialMissing::Nothing, list_.Add(1, "42"));
    ui_.AnswerMessage(TDialogResult::Ok);
    EXPECT_FALSE(list_.WriteFile(Path(), 0, "1", TMemIniFile::TEncoding::Utf8));
    const auto messages = ui_.CallsOf(TCall::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Невозможно записать файл" + Path(), messages[0].text);
    EXPECT_EQ(TMessageKind::Error, messages[0].messageKind);
    EXPECT_EQ(unsigned{kButtonOk}, messages[0].buttons);
    EXPECT_EQ((std::vector<std::string>{"B00000000042"}), Listed());
}

}  // namespace
