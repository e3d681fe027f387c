#include "editor/form/main_window_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/regular_file.h"
#include "core/tests/support/external_tool.h"
#include "core/tests/support/odd_files.h"
#include "core/tlv_stream.h"
#include "editor/model/app_exception.h"
#include "editor/files/file_association.h"
#include "editor/form/korvel_form.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/file_fixture.h"

namespace {

namespace fs = std::filesystem;

class ShellFixture : public TFileFixture {
  protected:
    // Create leaves the global KorvelForm pointing at this fixture's form, so it is cleared before
    // the form goes away. The comparison leaves a pointer to some other form alone.
    ~ShellFixture() override {
        if (KorvelForm == &form) {
            KorvelForm = nullptr;
        }
    }
    std::string Directory() const { return tempDir; }
    // Creates the directories on the way, which the stream would not do. Binary mode keeps CR LF
    // as given, and the temporary stream closes at the end of the statement, so the file is
    // complete before the form reads it.
    void WriteText(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(TempPath(name)).parent_path());
        std::ofstream(TempPath(name), std::ios::binary) << text;
    }
    // May be called more than once in a test; each call starts the same form again with new
    // arguments. Settings files have to be in place before it.
    void Create(std::vector<std::string> args = {"korvel"}) {
        form.FormCreate(Directory(), std::move(args));
    }
};

// ---- Error texts ----

struct TErrorRow {
    const char* name;
    int code;
    std::string text;
    std::string hint;
};

class ErrorTexts : public ShellFixture, public ::testing::WithParamInterface<TErrorRow> {};

TEST_P(ErrorTexts, TextAndHint) {
    const std::string longText(600, 'x');
    const TBytes resource = Cat({
        ResourceRecord(4, "Ошибка контрольной суммы", "Проверьте кабель"),
        ResourceRecord(5, "", std::nullopt),
        ResourceRecord(6, std::nullopt, "Только подсказка"),
        ResourceRecord(7, longText, std::nullopt),
    });
    // Found without regard to case, like SETTINGS.INI.
    fs::create_directories(TempPath("pieces"));
    WriteFile("pieces/errmsg.tlv", resource);
    Create();
    form.InitTLVResource();
    const TErrorRow& row = GetParam();
    EXPECT_EQ(row.text, form.GetErrorText(row.code));
    EXPECT_EQ(row.hint, form.GetErrorHint(row.code));
}

// The code line follows the text after a line break, but stands alone when the text is empty or
// absent. The cut to 511 bytes is applied to the text before the code line is added, so a long
// message cannot push the code out.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTexts,
    ::testing::Values(TErrorRow{"TextAndHint", 4, "Ошибка контрольной суммы\n[Код ошибки: 4]",
                                "Проверьте кабель"},
                      TErrorRow{"EmptyText", 5, "[Код ошибки: 5]", ""},
                      TErrorRow{"HintOnly", 6, "[Код ошибки: 6]", "Только подсказка"},
                      TErrorRow{"LongTextCutAt511", 7, std::string(511, 'x') + "\n[Код ошибки: 7]",
                                ""},
                      TErrorRow{"NoRecord", 99, "[Код ошибки: 99]", ""},
                      TErrorRow{"NegativeCode", -3, "[Код ошибки: -3]", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a resource file the form must still name the code, and lookups must stay harmless even
// after the resource was released.
TEST_F(ShellFixture, MissingResourceGivesCodeLineOnly) {
    Create();
    form.InitTLVResource();
    EXPECT_EQ(0u, form.ResourceBytes.Size());
    EXPECT_EQ("[Код ошибки: 4]", form.GetErrorText(4));
    EXPECT_EQ("", form.GetErrorHint(4));
    form.FreeTLVResource();
    EXPECT_EQ(nullptr, ResourceStream);
    // Passed by address: on entry it holds the capacity of the buffer.
    uint32_t length = 8;
    char buffer[8];
    EXPECT_EQ(0, form.FindResourceText(4, kTagRecordText, buffer, &length));
}

// ---- Settings ----

struct TSpeedRow {
    const char* name;
    const char* settings;
    bool tick9600;
    bool tick115200;
    int baud;
};

class SpeedSettings : public ShellFixture, public ::testing::WithParamInterface<TSpeedRow> {};

TEST_P(SpeedSettings, TicksAndBaudRate) {
    WriteText("SETTINGS.INI", GetParam().settings);
    Create();
    EXPECT_EQ(GetParam().tick9600, form.Speed9600);
    EXPECT_EQ(GetParam().tick115200, form.Speed115200);
    EXPECT_EQ(GetParam().baud, GetBaudRate());
}

// An empty settings file gives the same defaults as a missing Speed value: the 115200 item ticked
// and that rate in use. Section and key names match in any letter case.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedSettings,
    ::testing::Values(TSpeedRow{"NoValue", "[General]\n", false, true, 115200},
                      TSpeedRow{"Slow", "[General]\nSpeed=9600\n", true, false, 9600},
                      TSpeedRow{"Fast", "[General]\nSpeed=115200\n", false, true, 115200},
                      TSpeedRow{"Other", "[General]\nSpeed=57600\n", false, false, 115200},
                      TSpeedRow{"CaseOfSection", "[GENERAL]\nspeed=9600\n", true, false, 9600},
                      TSpeedRow{"NoFile", "", false, true, 115200}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is found under its lower-case name and SettingsPath keeps that spelling. The port x3 is
// not a number, so port 1 is used.
TEST_F(ShellFixture, ComPortShowTagsAndDefaults) {
    WriteText("settings.ini", "[General]\nComPort=x3\nShowTags=1\n");
    Create();
    EXPECT_EQ(TempPath("settings.ini"), form.SettingsPath);
    EXPECT_EQ(1, ComPortNumber);
    EXPECT_TRUE(form.ShowTags);
    EXPECT_EQ("Порт: COM 1", form.PortCaption());
    // Six bytes hold five characters and the closing zero. The default text used for the missing
    // key is longer on purpose, to show that it is cut to fit.
    char text[6];
    form.ReadSettingText("General", "ShowTags", "", text, sizeof text);
    EXPECT_STREQ("1", text);
    form.ReadSettingText("General", "Missing", "длинный текст", text, sizeof text);
    EXPECT_EQ(5u, std::strlen(text));  // capacity - 1 bytes, terminated
}

// The two items act as a pair: clicking either one, ticked or not, leaves exactly one ticked, and
// the stored setting follows at once.
TEST_F(ShellFixture, SpeedItemsTickEachOther) {
    WriteText("SETTINGS.INI", "[General]\nSpeed=9600\n");
    Create();
    form.SpeedItemClick(9600);  // the ticked item unticks itself
    EXPECT_FALSE(form.Speed9600);
    EXPECT_TRUE(form.Speed115200);
    EXPECT_EQ("115200", form.Settings.ReadString("General", "Speed", ""));
    form.SpeedItemClick(9600);
    EXPECT_TRUE(form.Speed9600);
    EXPECT_FALSE(form.Speed115200);
    EXPECT_EQ("9600", form.Settings.ReadString("General", "Speed", ""));
    form.SpeedItemClick(115200);
    EXPECT_EQ(115200, GetBaudRate());
    EXPECT_EQ("115200", form.Settings.ReadString("General", "Speed", ""));
}

TEST_F(ShellFixture, ShowTagsToggleIsStored) {
    Create();
    form.ShowTagsActionExecute();
    EXPECT_EQ("1", form.Settings.ReadString("General", "ShowTags", ""));
    form.ShowTagsActionExecute();
    EXPECT_EQ("0", form.Settings.ReadString("General", "ShowTags", ""));
    EXPECT_FALSE(form.ShowTags);
}

// The port starts at 3 in each row, so an expected 3 means the answer was rejected. An answer
// without a value stands for a cancelled input box.
struct TPortRow {
    const char* name;
    std::optional<std::string> answer;
    int port;
    bool warned;
};

class PortBox : public ShellFixture, public ::testing::WithParamInterface<TPortRow> {};

TEST_P(PortBox, Answer) {
    WriteText("SETTINGS.INI", "[General]\nComPort=3\n");
    Create();
    // The answers are queued before the click, because the click runs the whole dialog, warning
    // included, before it returns.
    ui.AnswerInput(GetParam().answer);
    if (GetParam().warned) {
        ui.AnswerMessage(TDialogResult::Ok);
    }
    form.COM11Click();
    EXPECT_EQ(GetParam().port, ComPortNumber);
    EXPECT_EQ(GetParam().port, form.Settings.ReadInteger("General", "ComPort", 0));
    const auto inputs = ui.CallsOf(TScriptedUi::TCallKind::Input);
    ASSERT_EQ(1u, inputs.size());
    // С, О and М of the prompt are Cyrillic letters.
    EXPECT_EQ("Укажите \u0421\u041e\u041c-порт:", inputs[0].text);
    EXPECT_EQ(GetParam().warned ? 1u : 0u, ui.CallsOf(TScriptedUi::TCallKind::Message).size());
    // Nothing may be left in the queue, so a queued warning answer must really have been used.
    EXPECT_EQ(0u, ui.UnusedAnswers());
}

// Ports 1 to 255 are accepted. Text that is not a number is ignored without a word, while a number
// outside the range, such as 0, 256 or -2, brings a warning.
INSTANTIATE_TEST_SUITE_P(
    Table, PortBox,
    ::testing::Values(TPortRow{"Number", "7", 7, false}, TPortRow{"Highest", "255", 255, false},
                      TPortRow{"NotANumber", "COM7", 3, false},
                      TPortRow{"Cancelled", std::nullopt, 3, false}, TPortRow{"Zero", "0", 3, true},
                      TPortRow{"TooLarge", "256", 3, true}, TPortRow{"Negative", "-2", 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellFixture, WriteSettingsKeepsBytesAndFailsSafely) {
    const std::string text =
        "[General]\r\nComPort=3\r\n[WIZARD]\r\nQUESTION=\xC2\xEE\xEF\xF0\xEE\xF1\r\n";
    WriteText("SETTINGS.INI", text);
    Create();
    ASSERT_TRUE(form.WriteSettings());
    const TBytes written = ReadFile(TempPath("SETTINGS.INI"));
    EXPECT_EQ(text, std::string(written.begin(), written.end()));
    form.SettingsPath = TempPath("missing-dir/SETTINGS.INI");
    EXPECT_TRUE(form.WriteSettings());  // nothing to write
    form.SpeedItemClick(9600);
    EXPECT_FALSE(form.WriteSettings());
}

TEST_F(ShellFixture, UnchangedSettingsAreNotRewritten) {
    WriteText("SETTINGS.INI", "[General]\nComPort=3\n");
    Create();
    // The word struct is needed because stat is also the name of the function called below.
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(0, stat(TempPath("SETTINGS.INI").c_str(), &before));
    ASSERT_TRUE(form.WriteSettings());
    ASSERT_EQ(0, stat(TempPath("SETTINGS.INI").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);  // a whole-file write would replace the file
    form.SpeedItemClick(9600);
    ASSERT_TRUE(form.WriteSettings());
    const TBytes written = ReadFile(TempPath("SETTINGS.INI"));
    EXPECT_NE(std::string::npos, std::string(written.begin(), written.end()).find("Speed=9600"));
}

// The file as the run starts, what another program makes of it meanwhile, what the run
// changes, and the file afterwards.
struct TOutsideEditRow {
    const char* name;
    std::string atStart;
    std::string meanwhile;
    std::function<void(TKorvelForm&)> run;
    std::string atExit;
    bool rewritten;
};

void PrintTo(const TOutsideEditRow& row, std::ostream* out) {
    *out << row.name;
}

class SettingsEditedOutside : public ShellFixture,
                              public ::testing::WithParamInterface<TOutsideEditRow> {};

TEST_P(SettingsEditedOutside, OnlyTheRunsChangesGoBack) {
    const TOutsideEditRow& row = GetParam();
    WriteText("SETTINGS.INI", row.atStart);
    Create();
    WriteText("SETTINGS.INI.new", row.meanwhile);  // replaced as an editor saves it
    fs::rename(TempPath("SETTINGS.INI.new"), TempPath("SETTINGS.INI"));
    struct stat before {};
    ASSERT_EQ(0, stat(TempPath("SETTINGS.INI").c_str(), &before));
    row.run(form);
    ASSERT_TRUE(form.WriteSettings());
    const TBytes written = ReadFile(TempPath("SETTINGS.INI"));
    EXPECT_EQ(row.atExit, std::string(written.begin(), written.end()));
    struct stat after {};
    ASSERT_EQ(0, stat(TempPath("SETTINGS.INI").c_str(), &after));
    EXPECT_EQ(row.rewritten, before.st_ino != after.st_ino);
    EXPECT_TRUE(ui.Calls().empty());
}

const std::string kStart = "[General]\r\nComPort=3\r\nSpeed=115200\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsEditedOutside,
    ::testing::Values(
        TOutsideEditRow{
            "SectionAddedAndPortChanged", kStart, kStart + "[Models]\r\nModel1=Alpha\r\n",
            [](TKorvelForm& form) { form.Settings.WriteInteger("General", "ComPort", 7); },
            "[General]\r\nComPort=7\r\nSpeed=115200\r\n[Models]\r\nModel1=Alpha\r\n", true},
        TOutsideEditRow{"NothingChangedByTheRun", kStart, "; theirs\r\n[General]\r\nComPort=9\r\n",
                        [](TKorvelForm&) {}, "; theirs\r\n[General]\r\nComPort=9\r\n", false},
        TOutsideEditRow{"SpeedChangedBackAndForth", kStart, kStart + "[Terbanks]\r\nTB38=A\r\n",
                        [](TKorvelForm& form) {
                            form.SpeedItemClick(9600);
                            form.SpeedItemClick(9600);
                        },
                        kStart + "[Terbanks]\r\nTB38=A\r\n", false},
        TOutsideEditRow{"SameKeyChangedByBoth", kStart,
                        "[General]\r\nComPort=5\r\nSpeed=9600\r\nShowTags=1\r\n",
                        [](TKorvelForm& form) { form.ShowTagsActionExecute(); },
                        "[General]\r\nComPort=5\r\nSpeed=9600\r\nShowTags=1\r\n", false},
        TOutsideEditRow{
            "SameKeyChangedByTheRunWins", kStart, "[General]\r\nComPort=5\r\nSpeed=9600\r\n",
            [](TKorvelForm& form) { form.Settings.WriteInteger("General", "ComPort", 7); },
            "[General]\r\nComPort=7\r\nSpeed=9600\r\n", true},
        TOutsideEditRow{"FileEmptiedMeanwhile", kStart, "",
                        [](TKorvelForm& form) { form.SpeedItemClick(9600); },
                        "[General]\r\nSpeed=9600\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellFixture, Utf16SettingsAreReadAndWrittenBackInUtf16) {
    const std::string text =
        "[General]\r\nComPort=4\r\nSpeed=9600\r\n[WIZARD]\r\nLOCATION=Фрагменты\r\n";
    for (const char* code : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(code);
        const std::string mark = std::string(code) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF";
        WriteText("SETTINGS.INI", mark + coretest::Iconv("UTF-8", code, text));
        Create();
        EXPECT_EQ(4, ComPortNumber);
        EXPECT_TRUE(form.Speed9600);
        EXPECT_EQ("Фрагменты", form.Settings.ReadString("WIZARD", "LOCATION", ""));
        form.SpeedItemClick(115200);
        ASSERT_TRUE(form.WriteSettings());
        const TBytes written = ReadFile(TempPath("SETTINGS.INI"));
        const std::string bytes(written.begin(), written.end());
        ASSERT_EQ(mark, bytes.substr(0, 2));
        EXPECT_EQ("[General]\r\nComPort=4\r\nSpeed=115200\r\n[WIZARD]\r\nLOCATION=Фрагменты\r\n",
                  coretest::Iconv(code, "UTF-8", bytes.substr(2)));
    }
    EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(ShellFixture, SettingsWithNulBytesAreToldOnceAndNeverWritten) {
    const std::string bytes = coretest::Iconv("UTF-8", "UTF-16LE", "[General]\r\nComPort=4\r\n");
    WriteText("SETTINGS.INI", bytes);
    ui.AnswerMessage(TDialogResult::Ok);
    Create();
    const auto messages = ui.CallsOf(TScriptedUi::TCallKind::Message);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Файл настроек " + TempPath("SETTINGS.INI") +
                  " не является текстовым: в нём есть нулевые байты.\n"
                  "Действуют настройки по умолчанию; файл не будет изменён.",
              messages[0].text);
    EXPECT_EQ(TMessageKind::Warning, messages[0].messageKind);
    EXPECT_EQ(1, ComPortNumber);  // the default
    form.SpeedItemClick(9600);
    EXPECT_TRUE(form.WriteSettings());
    const TBytes kept = ReadFile(TempPath("SETTINGS.INI"));
    EXPECT_EQ(bytes, std::string(kept.begin(), kept.end()));
    EXPECT_EQ(1u, ui.Calls().size());
    // A file that became one only during the run is not written either, and that is told.
    WriteText("SETTINGS.INI", "[General]\r\nComPort=4\r\n");
    Create();
    form.SpeedItemClick(9600);
    WriteText("SETTINGS.INI", bytes);
    EXPECT_FALSE(form.WriteSettings());
    const TBytes still = ReadFile(TempPath("SETTINGS.INI"));
    EXPECT_EQ(bytes, std::string(still.begin(), still.end()));
}

// ---- Start-up files that are no regular file, or too large ----

struct TStartUpRow {
    const char* name;
    const char* file;  // in the application directory
    coretest::TOddFile odd;
    std::string message;  // '@' the file's path
};

class StartUpFiles : public ShellFixture, public ::testing::WithParamInterface<TStartUpRow> {};

// Each is refused at once with its name and the reason, and the program goes on as without it:
// the default settings (and the file is not written over at the end), no resource, no
// description.
TEST_P(StartUpFiles, AreRefusedAndTheRunGoesOnWithoutThem) {
    const TStartUpRow& row = GetParam();
    WriteFile("korvel.tli", TerminalDescription());
    fs::create_directories(TempPath("PIECES"));
    WriteFile("PIECES/ERRMSG.TLV", ResourceRecord(4, "Текст", std::nullopt));
    WriteText("SETTINGS.INI", "[General]\nComPort=3\n");
    const std::string path = TempPath(row.file);
    const std::string settings = TempPath("SETTINGS.INI");
    coretest::MakeOddFile(path, row.odd,
                          path == settings ? kMaxSettingsFileBytes : kMaxParameterFileBytes);
    ui.AnswerMessage(TDialogResult::Ok);
    Create();
    form.DescriptionPath = TempPath("korvel.tli");
    form.InitTLVResource();
    if (path == form.DescriptionPath) {
        EXPECT_THROW(form.LoadDescription(TDocumentMode::Parameters), EAbort);
    } else {
        form.LoadDescription(TDocumentMode::Parameters);
    }
    std::string message = row.message;
    message.replace(message.find('@'), 1, path);
    const auto boxes = ui.CallsOf(TScriptedUi::TCallKind::Message);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(message, boxes[0].text);
    EXPECT_EQ(path == settings ? 1 : 3, ComPortNumber);
    EXPECT_EQ(path == form.ResourcePath, form.ResourceBytes.Size() == 0);
    EXPECT_EQ(path == form.DescriptionPath ? TDocumentMode::None : TDocumentMode::Parameters,
              form.DocumentMode);
    struct stat before {};
    ASSERT_EQ(0, ::lstat(path.c_str(), &before));
    form.SpeedItemClick(9600);
    EXPECT_TRUE(form.WriteSettings());
    struct stat after {};
    ASSERT_EQ(0, ::lstat(path.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_size, after.st_size);
    form.FreeTLVResource();
}

const std::string kSettingsRefused = "Не удалось прочитать файл настроек\n@\n";
const std::string kDefaultsApply =
    "\nДействуют настройки по умолчанию, файл останется без изменений.";
const std::string kDescriptionRefused = "Ошибка открытия файла описания параметров\n@\n";
const std::string kResourceRefused = "Не загружен файл ресурсов:\n@\n";

INSTANTIATE_TEST_SUITE_P(
    Table, StartUpFiles,
    ::testing::Values(
        TStartUpRow{"SettingsFifo", "SETTINGS.INI", coretest::TOddFile::Fifo,
                    kSettingsRefused + "это не обычный файл" + kDefaultsApply},
        TStartUpRow{"SettingsDevZero", "SETTINGS.INI", coretest::TOddFile::DevZeroLink,
                    kSettingsRefused + "это не обычный файл" + kDefaultsApply},
        TStartUpRow{"SettingsLarge", "SETTINGS.INI", coretest::TOddFile::BeyondLimit,
                    kSettingsRefused + "файл больше допустимых 4 МиБ" + kDefaultsApply},
        TStartUpRow{"DescriptionFifo", "korvel.tli", coretest::TOddFile::Fifo,
                    kDescriptionRefused + "это не обычный файл"},
        TStartUpRow{"DescriptionDevZero", "korvel.tli", coretest::TOddFile::DevZeroLink,
                    kDescriptionRefused + "это не обычный файл"},
        TStartUpRow{"DescriptionLarge", "korvel.tli", coretest::TOddFile::BeyondLimit,
                    kDescriptionRefused + "файл больше допустимых 512 МиБ"},
        TStartUpRow{"ResourceFifo", "PIECES/ERRMSG.TLV", coretest::TOddFile::Fifo,
                    kResourceRefused + "это не обычный файл"},
        TStartUpRow{"ResourceDevZero", "PIECES/ERRMSG.TLV", coretest::TOddFile::DevZeroLink,
                    kResourceRefused + "это не обычный файл"},
        TStartUpRow{"ResourceLarge", "PIECES/ERRMSG.TLV", coretest::TOddFile::BeyondLimit,
                    kResourceRefused + "файл больше допустимых 512 МиБ"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Start-up state and the exit code ----

TEST_F(ShellFixture, BatchRunStartsWithFailureExitCode) {
    // A file name alone is an interactive start and leaves the tag at 0. A conversion word starts
    // at -1, so a run that breaks off midway still ends as a failure.
    Create({"korvel", "a.tlv"});
    EXPECT_EQ(0, form.ApplicationTag);
    Create({"korvel", "a.tlv", "/xml"});
    EXPECT_EQ(-1, form.ApplicationTag);
    EXPECT_EQ(&form, KorvelForm);
}

TEST_F(ShellFixture, BusyStateGoesToTheWindow) {
    Create();
    events.clear();
    form.SetBusy(1);
    EXPECT_EQ(1, form.Busy);
    form.SetBusy(0);
    EXPECT_EQ(0, form.Busy);
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "busy"}));
}

// ---- The save question ----

class SaveQuestion : public ShellFixture {
  protected:
    void SetUp() override {
        Create();
        target = WriteFile("doc.tlv", FilesParameterSet());
        form.OpenDocumentFile(target, TMergeMode::Replace);
        form.odFile.fileName = target;
        form.DocumentModified = true;
    }
    std::string target;
};

TEST_F(SaveQuestion, NotModifiedAsksNothing) {
    form.DocumentModified = false;
    form.QuerySaveChanges();
    EXPECT_TRUE(ui.Calls().empty());
}

TEST_F(SaveQuestion, NoIsAskedAgainNextTime) {
    ui.AnswerMessage(TDialogResult::No).AnswerMessage(TDialogResult::No);
    form.QuerySaveChanges();
    EXPECT_EQ(TSaveAnswer::No, form.ModalResult);
    form.QuerySaveChanges();
    const auto messages = ui.CallsOf(TScriptedUi::TCallKind::Message);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("Данные были изменены!\nСохранить изменения?", messages[0].text);
    // Enter saves: the answer that keeps the changes.
    EXPECT_EQ(kButtonsYesNoCancel | DefaultButton(kButtonYes), messages[0].buttons);
    EXPECT_TRUE(form.DocumentModified);
}

TEST_F(SaveQuestion, CancelAborts) {
    ui.AnswerMessage(TDialogResult::Cancel);
    EXPECT_THROW(form.QuerySaveChanges(), EAbort);
    EXPECT_EQ(TSaveAnswer::None, form.ModalResult);
}

TEST_F(SaveQuestion, YesIsRememberedForTheRun) {
    fs::remove(target);
    ui.AnswerMessage(TDialogResult::Yes);
    form.QuerySaveChanges();
    EXPECT_EQ(TSaveAnswer::Yes, form.ModalResult);
    EXPECT_EQ("binary", SniffFormat(target));
    EXPECT_FALSE(form.DocumentModified);
    fs::remove(target);
    form.DocumentModified = true;
    form.QuerySaveChanges();  // saves without asking
    EXPECT_EQ("binary", SniffFormat(target));
    EXPECT_EQ(1u, ui.CallsOf(TScriptedUi::TCallKind::Message).size());
}

TEST_F(SaveQuestion, FailedRememberedSaveForgetsTheAnswer) {
    form.ModalResult = TSaveAnswer::Yes;
    form.odFile.fileName = TempPath("no-such-dir/doc.tlv");
    EXPECT_THROW(form.QuerySaveChanges(), EPlainException);
    EXPECT_EQ(TSaveAnswer::None, form.ModalResult);
    // The next close asks again, and No lets the window close.
    ui.AnswerMessage(TDialogResult::No);
    form.QuerySaveChanges();
    EXPECT_EQ(TSaveAnswer::No, form.ModalResult);
}

TEST_F(SaveQuestion, CancelledSaveAsCancelsTheQuestion) {
    form.DocumentUntitled = true;
    ui.AnswerMessage(TDialogResult::Yes).CancelFileDialog();
    EXPECT_THROW(form.QuerySaveChanges(), EAbort);
    EXPECT_EQ(TSaveAnswer::None, form.ModalResult);
    EXPECT_TRUE(form.DocumentModified);
}

// ---- Command line (the window's part recorded) ----

TEST_F(ShellFixture, ConvertingAMissingFileFails) {
    for (const char* word : {"/x", "/xml", "/t"}) {
        Create({"korvel", TempPath("missing.tlv"), word});
        events.clear();
        EXPECT_THROW(form.ObeyCommandLine(), EPlainException) << word;
        EXPECT_EQ(-1, form.ApplicationTag);
        EXPECT_TRUE(view.CallsOf("close").empty());
        EXPECT_FALSE(fs::exists(TempPath("missing.xml")));
    }
}

TEST_F(ShellFixture, OneArgumentOpensOnlyParameterFiles) {
    WriteFile("a.tli", FilesDescription());
    // The first file exists but is a description, the second has the right extension but does not
    // exist. Neither is opened, and neither counts as a failure.
    for (const std::string& name : {TempPath("a.tli"), TempPath("none.tlv")}) {
        Create({"korvel", name});
        form.ObeyCommandLine();
        EXPECT_EQ(nullptr, form.vstTagTree.GetFirst());
        EXPECT_EQ(0, form.ApplicationTag);
    }
    const std::string doc = WriteFile("doc.tlv", FilesParameterSet());
    Create({"korvel", doc});
    form.ObeyCommandLine();
    EXPECT_NE(nullptr, form.vstTagTree.GetFirst());
    EXPECT_EQ(doc, form.odFile.fileName);
    EXPECT_EQ(0, form.ApplicationTag);
}

// ---- File association ----

class Association : public ShellFixture {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        // An unset variable is kept apart from an empty one, so that TearDown can remove it again
        // instead of leaving it empty.
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", TempPath("data").c_str(), 1);
    }
    void TearDown() override {
        if (saved) {
            setenv("XDG_DATA_HOME", saved->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    std::string Text(const std::string& name) {
        const TBytes bytes = ReadFile(TempPath(name));
        return std::string(bytes.begin(), bytes.end());
    }
    std::optional<std::string> saved;
};

TEST_F(Association, WritesPackageAndEntryOnce) {
    ASSERT_TRUE(RegisterFileType("/opt/my tools/korvel", ".tlv"));
    const std::string package = Text("data/mime/packages/korvel-tlv_Document.xml");
    EXPECT_NE(std::string::npos, package.find("<glob pattern=\"*.tlv\"/>"));
    EXPECT_NE(std::string::npos, package.find("<comment>Файл параметров терминала</comment>"));
    const std::string entry = Text("data/applications/korvel-tlv_Document.desktop");
    EXPECT_NE(std::string::npos, entry.find("\nExec=\"/opt/my tools/korvel\" %f\n"));
    EXPECT_NE(std::string::npos, entry.find("MimeType=application/x-korvel-tlv;"));
    struct stat before {};
    struct stat after {};
    stat(TempPath("data/applications/korvel-tlv_Document.desktop").c_str(), &before);
    ASSERT_TRUE(RegisterFileType("/opt/my tools/korvel", ".tlv"));
    stat(TempPath("data/applications/korvel-tlv_Document.desktop").c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);  // unchanged content is not written again
    ASSERT_TRUE(RegisterFileType("/opt/other/korvel", ".tlv"));
    EXPECT_NE(std::string::npos,
              Text("data/applications/korvel-tlv_Document.desktop").find("/opt/other/korvel"));
}

TEST_F(Association, NewPackagesGoIntoTheMimeDatabase) {
    // A stand-in for update-mime-database that notes each call.
    WriteText("bin/update-mime-database",
              "#!/bin/sh\necho \"$1\" >> '" + TempPath("calls.txt") + "'\n");
    // A newly written file is not executable, and without this the stub could not be run from
    // PATH.
    fs::permissions(TempPath("bin/update-mime-database"), fs::perms::owner_all);
    // Copied into a string because the setenv call below may invalidate the pointer that getenv
    // returns.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (TempPath("bin") + ":" + path).c_str(), 1);
    ASSERT_TRUE(RegisterFileType("/opt/korvel", ".tlv"));
    ASSERT_TRUE(RegisterFileType("/opt/korvel", ".tlv"));        // nothing new
    ASSERT_TRUE(RegisterFileType("/opt/other/korvel", ".tlv"));  // only the entry changes
    // Read before the next registration, so that the three calls for one extension are seen to
    // have updated the database once. The package for .tlt is new and adds the second line.
    const std::string once = Text("calls.txt");
    ASSERT_TRUE(RegisterFileType("/opt/korvel", ".tlt"));
    const std::string twice = Text("calls.txt");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(TempPath("data/mime") + "\n", once);
    EXPECT_EQ(once + TempPath("data/mime") + "\n", twice);
}

TEST(DesktopExec, QuotesByTheEntryRules) {
    EXPECT_EQ("\"/a b/korvel\" %f", DesktopExecLine("/a b/korvel"));
    EXPECT_EQ("\"/a\\\\$x\\\\\"q\\\\`%%/k\" %f", DesktopExecLine("/a$x\"q`%/k"));
    EXPECT_EQ("\"/a\\\\\\\\b\" %f", DesktopExecLine("/a\\b"));
    EXPECT_EQ("", DesktopExecLine("/a\nb"));
    EXPECT_EQ("tlt_Document", FileTypeName(".tlt"));
    EXPECT_EQ("Файл шаблона параметров терминала", FileTypeComment(".tlt"));
}

TEST_F(Association, FailedPackageWriteSkipsTheEntry) {
    // A regular file in place of the data directory makes it impossible to create anything below
    // it, so writing the package fails. TearDown still restores the variable changed here.
    WriteFile("blocker", {1});
    setenv("XDG_DATA_HOME", TempPath("blocker").c_str(), 1);
    EXPECT_FALSE(RegisterFileType("/opt/korvel", ".tlt"));
    EXPECT_FALSE(fs::exists(TempPath("blocker/applications")));
}

}  // namespace
