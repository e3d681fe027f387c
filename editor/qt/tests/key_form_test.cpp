// The key loading dialog offscreen: its controls and input rules, and loads against the terminal
// simulator as a terminal (binary mode) and as a PIN pad (ASCII mode, after the binary attempt),
// checked against the key blocks the device recorded; no key byte in anything the editor writes;
// a screenshot with the components masked.
#include "editor/qt/key_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "core/text_utils.h"
#include "editor/device/key_loading.h"
#include "editor/form/korvel_form.h"
#include "editor/form/main_window_shell.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "editor/tests/support/recording_view.h"
#include "terminal/key_block.h"
#include "terminal/smart_pad.h"
#include "terminal/tests/support/scaled_clock.h"

namespace {

namespace fs = std::filesystem;
using TCall = TScriptedUi::TCallKind;

// Three components and the key they make (the second and third cancel to all ones).
constexpr char kDouble1[] = "0123456789ABCDEFFEDCBA9876543210";
constexpr char kDouble2[] = "00112233445566778899AABBCCDDEEFF";
constexpr char kDouble3[] = "FFEEDDCCBBAA99887766554433221100";
// Each byte is the XOR of the three components: 01 ^ 00 ^ FF = FE, then 23 ^ 11 ^ EE = DC. The
// result is therefore the first component with every bit inverted.
constexpr char kDoubleKey[] = "FEDCBA98765432100123456789ABCDEF";
constexpr char kSingle1[] = "0123456789ABCDEF";
constexpr char kSingle2[] = "0011223344556677";
constexpr char kSingle3[] = "FFEEDDCCBBAA9988";
// Made the same way from the single-length components, and equal to the first half of kDoubleKey.
constexpr char kSingleKey[] = "FEDCBA9876543210";
// One half of the slot-9 key. The file normally holds it twice in a row, and a test below shows
// that unequal halves are refused.
constexpr char kSlot9[] = "1122334455667788";

std::vector<uint8_t> BytesOf(const std::string& hex) {
    // Two hex digits make one byte, so a 32-digit key gives 16 bytes and a 16-digit key gives 8.
    std::vector<uint8_t> bytes(hex.size() / 2);
    HexToBytes(hex.data(), bytes.data(), hex.size());
    return bytes;
}

std::string PlainBlock(const std::string& keyHex, int type, uint8_t version) {
    // The block is handled by its fixed length and not as a terminated string, hence sizeof in the
    // return. EXPECT is used because ASSERT cannot return from a function with a result.
    char block[kKeyBlockTextLength];
    EXPECT_TRUE(BuildPlainKeyBlock(BytesOf(keyHex).data(), type, version, block));
    return std::string(block, sizeof block);
}

// The first key protects the second one, and the type is fixed to KLK. The expected slot 9 after a
// KLK load is built with it: the slot-9 key wrapped under the key just loaded.
std::string WrappedBlock(const std::string& kbpkHex, const std::string& keyHex) {
    char block[kKeyBlockTextLength];
    EXPECT_TRUE(
        BuildWrappedKeyBlock(BytesOf(kbpkHex).data(), BytesOf(keyHex).data(), kKeyTypeKlk, block));
    return std::string(block, sizeof block);
}

std::string ReadAll(const std::string& path) {
    // A file that cannot be opened reads as an empty string, not as an error. Binary mode keeps
    // each byte as it was written.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Each test gets a temporary directory with its settings and slot-9 key, a form without a main
// window, a scripted user interface and an open dialog. Answers are queued in ui_ before the step
// that asks for them, since messages are answered synchronously; error dialogs are collected in
// errors_ instead of being shown.
class KeyFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApplication();
        // mkdtemp writes the real name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/key_form_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // The settings have to be on disk before FormCreate is called with this directory.
        std::ofstream(dir_ + "/SETTINGS.INI", std::ios::binary) << "[General]\r\nComPort=1\r\n";
        korvel_.FormCreate(dir_, {});
        korvel_.View = &view_;
        WriteSlot9Key(std::string(kSlot9) + kSlot9 + "\n", 0600);
        // The real handler would run a modal dialog and block the test. The replacement captures
        // this, so TearDown has to put the modal one back before the fixture is gone.
        ShowErrorDialog = [this](TErrorForm& dialog) {
            errors_.push_back(dialog.ErrorTextLabel->text().toStdString());
        };
        Open();
    }
    void TearDown() override {
        // The dialog was built on korvel_ and goes first, while that form and the directory still
        // exist.
        form_.reset();
        KorvelForm = nullptr;
        fs::remove_all(dir_);
        ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    }
    void Open() {
        // On a second call the new dialog is constructed before the old one is destroyed, and it
        // starts with the default type and empty fields.
        form_ = std::make_unique<TKeyForm>(korvel_);
        form_->show();
        // Keyboard focus depends on an active window, so tests that check the focus widget or
        // masking would be unreliable without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    void WriteSlot9Key(const std::string& text, mode_t mode) {
        const std::string path = dir_ + "/slot9.key";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // The mode is set after the temporary stream has closed the file, so the result does not
        // depend on the process umask or on the mode an earlier file had.
        chmod(path.c_str(), mode);
    }
    QLineEdit* Component(int i) const {
        // i must be 0, 1 or 2; it indexes the array unchecked.
        return std::array{form_->Edit1, form_->Edit2, form_->Edit3}[static_cast<size_t>(i)];
    }
    // The key's type and length as the user picks them, the version, the serial number and the
    // three components, each given whole.
    void Fill(int type, int length, const char* version, const char* serial,
              std::array<const char*, 3> components) {
        // The type goes first because changing it empties the components, and so does changing the
        // length. Length 0 is single and 1 is double. For a KLK the length group is disabled and
        // the length step is skipped.
        form_->KeyTypeButtons->button(type)->click();
        if (length >= 0 && form_->rgLen->isEnabled()) {
            form_->LenButtons->button(length)->click();
        }
        // Version and serial number are set before the components, since the first typed character
        // of a component is checked against them.
        form_->edVer->setText(version);
        form_->Edit4->setText(serial);
        for (int i = 0; i < 3; ++i) {
            Component(i)->setText(components[static_cast<size_t>(i)]);
        }
    }
    void FillDouble(int type, const char* version = "7", const char* serial = "") {
        Fill(type, 1, version, serial, {kDouble1, kDouble2, kDouble3});
    }
    void FillSingle(int type, const char* version = "7") {
        Fill(type, 0, version, "", {kSingle1, kSingle2, kSingle3});
    }
    void Load() {
        // Qt ignores a click on a disabled button, so without this check a load that did not start
        // would show up only as a confusing failure later. The load runs inside the click, and
        // results can be checked as soon as Load returns.
        ASSERT_TRUE(form_->BitBtn1->isEnabled());
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    }
    std::vector<std::string> Messages() const {
        // The texts accumulate in order until ui_ is replaced: two loads without a reset give two
        // entries, and back() is the latest message.
        std::vector<std::string> texts;
        for (const auto& call : ui_.CallsOf(TCall::Message)) {
            texts.push_back(call.text);
        }
        return texts;
    }
    bool ComponentsEmpty() const {
        // True only when all three are empty, so an EXPECT_FALSE on it proves that at least one
        // component is left, not that each is.
        return form_->Edit1->text().isEmpty() && form_->Edit2->text().isEmpty() &&
               form_->Edit3->text().isEmpty();
    }

    std::string dir_;
    TKorvelForm korvel_;
    TRecordingView view_;
    TScriptedUi ui_;
    // Refers to ui_, so it is declared after it and destroyed before it. Assigning a fresh
    // TScriptedUi to ui_ clears calls and answers in place and keeps this reference good.
    TScopedUi scoped_{ui_};
    std::vector<std::string> errors_;
    std::unique_ptr<TKeyForm> form_;
};

// ---- the dialog's controls

TEST_F(KeyFormTest, ShowStartsADoubleLengthKlk) {
    EXPECT_EQ("Загрузка ключей", form_->windowTitle());
    EXPECT_EQ(kKeyTypeKlk, form_->KeyTypeButtons->checkedId());
    EXPECT_EQ(1, form_->LenButtons->checkedId());
    EXPECT_FALSE(form_->rgLen->isEnabled());
    EXPECT_TRUE(form_->Edit4->isVisible());
    EXPECT_TRUE(form_->btnReadSN->isVisible());
    EXPECT_TRUE(form_->Label10->isVisible());
    EXPECT_FALSE(form_->BitBtn1->isEnabled());
    EXPECT_TRUE(form_->BitBtn1->isDefault());
    EXPECT_EQ(form_->edVer, QApplication::focusWidget());
    // A double-length component is 16 bytes, or 32 hex digits; a single-length one is 8 bytes, or
    // 16 digits, as checked further down.
    EXPECT_EQ(32, form_->Edit1->maxLength());

    form_->KeyTypeButtons->button(kKeyTypePin)->click();
    EXPECT_TRUE(form_->rgLen->isEnabled());
    EXPECT_FALSE(form_->Edit4->isVisible());
    form_->LenButtons->button(0)->click();
    EXPECT_EQ(16, form_->Edit3->maxLength());
    form_->Edit1->setText("0123");
    form_->KeyTypeButtons->button(kKeyTypeMac)->click();  // a new type empties the components
    EXPECT_TRUE(form_->Edit1->text().isEmpty());
    EXPECT_EQ("0", form_->stLen1->text());
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);  // "Новый ключ"
    EXPECT_EQ(kKeyTypeKlk, form_->KeyTypeButtons->checkedId());
    EXPECT_EQ(1, form_->LenButtons->checkedId());
    // Neither the type changes nor the new key brought up a message or a beep.
    EXPECT_TRUE(ui_.Calls().empty());
}

// Every key type and length keeps the dialog's size and its controls where they were; for a PIN
// or MAC key only the serial-number row is hidden.
TEST_F(KeyFormTest, OneSizeForEveryKeyType) {
    // Pending layout work is finished before the reference geometry is taken; otherwise the first
    // step could be compared with an unsettled dialog.
    QCoreApplication::processEvents();
    const QSize size = form_->size();
    const QRect components = form_->Edit1->geometry();
    const QRect load = form_->BitBtn1->geometry();
    struct Step {
        const char* name;
        std::function<void()> click;
        bool serialRow;
    };
    // The steps build on each other: single length is chosen while PIN is selected, and the new
    // key starts from a PIN key with the serial row hidden, so it has to bring the row back.
    const Step steps[] = {
        {"PIN", [this] { form_->KeyTypeButtons->button(kKeyTypePin)->click(); }, false},
        {"single length", [this] { form_->LenButtons->button(0)->click(); }, false},
        {"MAC", [this] { form_->KeyTypeButtons->button(kKeyTypeMac)->click(); }, false},
        {"KLK", [this] { form_->KeyTypeButtons->button(kKeyTypeKlk)->click(); }, true},
        {"PIN again", [this] { form_->KeyTypeButtons->button(kKeyTypePin)->click(); }, false},
        {"new key", [this] { form_->BitBtn3->click(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.click();
        QCoreApplication::processEvents();
        EXPECT_EQ(step.serialRow, form_->Edit4->isVisible());
        EXPECT_EQ(step.serialRow, form_->Label10->isVisible());
        EXPECT_EQ(step.serialRow, form_->btnReadSN->isVisible());
        EXPECT_EQ(size, form_->size());
        EXPECT_EQ(components, form_->Edit1->geometry());
        EXPECT_EQ(load, form_->BitBtn1->geometry());
    }
}

TEST_F(KeyFormTest, VersionTakesTwoDigits) {
    form_->edVer->setFocus();
    // The letter is dropped and the field is full after the 2, so 3, 4 and 5 have no effect.
    QTest::keyClicks(form_->edVer, "1a2345");
    EXPECT_EQ("12", form_->edVer->text());
}

TEST_F(KeyFormTest, AComponentIsCutAtTheFirstWrongCharacterWithABeep) {
    struct Case {
        const char* typed;
        const char* kept;
        int beeps;
    };
    // Keys arrive one at a time, so "1-2" becomes "1", is cut back to "1" with a beep at the
    // hyphen, and then takes the 2. Typing can therefore continue after a wrong character, unlike
    // in pasted text.
    const Case cases[] = {
        {"12G", "12", 1},
        {"ab", "AB", 0},  // shown in upper case
        {"1-2", "12", 1},
        {"Z", "", 1},
    };
    for (const Case& c : cases) {
        form_->Edit1->clear();
        // Beeps accumulate over the whole test, so each case is measured as the difference from
        // the count before its typing.
        const size_t before = ui_.CallsOf(TCall::Beep).size();
        form_->Edit1->setFocus();
        QTest::keyClicks(form_->Edit1, c.typed);
        EXPECT_EQ(c.kept, form_->Edit1->text().toStdString()) << c.typed;
        EXPECT_EQ(static_cast<int>(std::string(c.kept).size()), form_->Edit1->cursorPosition());
        EXPECT_EQ(std::to_string(std::string(c.kept).size()), form_->stLen1->text().toStdString());
        EXPECT_EQ(static_cast<size_t>(c.beeps), ui_.CallsOf(TCall::Beep).size() - before)
            << c.typed;
    }
    // Pasted text is cut the same way, with the caret at the cut.
    form_->Edit2->setText("01234X6789");
    // Everything from the X on is lost, including the valid digits 6789 behind it.
    EXPECT_EQ("01234", form_->Edit2->text());
    EXPECT_EQ(5, form_->Edit2->cursorPosition());
    for (const auto& beep : ui_.CallsOf(TCall::Beep)) {
        EXPECT_EQ(TBeepKind::Error, beep.beep);
    }
}

TEST_F(KeyFormTest, CheckValuesAndTheLoadButton) {
    form_->KeyTypeButtons->button(kKeyTypePin)->click();
    form_->LenButtons->button(0)->click();
    form_->Edit1->setText(kSingle1);
    EXPECT_EQ("D5D4", form_->stA1->text());
    EXPECT_EQ("16", form_->stLen1->text());
    form_->Edit1->backspace();  // a shorter component keeps the check value it showed
    EXPECT_EQ("D5D4", form_->stA1->text());
    form_->Edit1->clear();
    EXPECT_EQ("", form_->stA1->text());

    form_->LenButtons->button(1)->click();
    // Equal halves give the single-length check value.
    form_->Edit1->setText("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ("D5D4", form_->stA1->text());
    form_->Edit2->setText(kDouble1);
    EXPECT_EQ("08D7", form_->stA2->text());
    // Two full components are not enough. The button needs all three at full length, and below it
    // goes off again when one drops from 32 digits to 31.
    EXPECT_FALSE(form_->BitBtn1->isEnabled());
    form_->Edit3->setText(kDouble2);
    EXPECT_EQ("FB09", form_->stA3->text());
    EXPECT_TRUE(form_->BitBtn1->isEnabled());
    form_->Edit3->backspace();
    EXPECT_FALSE(form_->BitBtn1->isEnabled());
}

TEST_F(KeyFormTest, ALeftComponentShowsAsterisks) {
    form_->Edit1->setFocus();
    QTest::keyClicks(form_->Edit1, "0123");
    EXPECT_EQ(QLineEdit::Normal, form_->Edit1->echoMode());
    // Moving the focus away is what masks Edit1; while it is being typed in, it stays readable.
    form_->Edit2->setFocus();
    EXPECT_EQ(QLineEdit::Password, form_->Edit1->echoMode());
    EXPECT_EQ(QChar('*'), QChar(form_->Edit1->style()->styleHint(
                              QStyle::SH_LineEdit_PasswordCharacter, nullptr, form_->Edit1)));
    EXPECT_EQ(QLineEdit::Normal, form_->Edit2->echoMode());  // left empty
    form_->Edit1->clear();                                   // an empty component loses its masking
    EXPECT_EQ(QLineEdit::Normal, form_->Edit1->echoMode());
}

TEST_F(KeyFormTest, TheFirstCharacterChecksTheSerialNumberAndAnEmptyVersionRemovesIt) {
    // The version is still empty here, so the first character in a component is refused: the
    // message appears, the character is removed and the focus goes to the version field.
    form_->Edit4->setText("123456789");
    ui_.AnswerMessage(TDialogResult::Ok);
    form_->Edit2->setFocus();
    QTest::keyClicks(form_->Edit2, "A");
    ASSERT_EQ(std::vector<std::string>{kKeyBadVersion}, Messages());
    EXPECT_TRUE(form_->Edit2->text().isEmpty());
    EXPECT_EQ("0", form_->stLen2->text());
    EXPECT_EQ(form_->edVer, QApplication::focusWidget());
    EXPECT_EQ("", form_->StatusLabel->text());
    // Too few characters kept from the serial number: its field gets the focus.
    form_->edVer->setText("3");
    form_->Edit4->setText("12-34");
    ui_.AnswerMessage(TDialogResult::Ok);
    QTest::keyClicks(form_->Edit3, "5");
    // The list still holds the message from the first half, so the new one is read from its end.
    // "12-34" has four characters without the hyphen, while an accepted number such as 123-456-789
    // has nine.
    EXPECT_EQ(kKeyBadSerialInput, Messages().back());
    EXPECT_EQ(form_->Edit4, QApplication::focusWidget());
    EXPECT_TRUE(form_->Edit3->text().isEmpty());
    EXPECT_EQ(0u, ui_.UnusedAnswers());
}

TEST_F(KeyFormTest, ClosingEmptiesTheComponents) {
    FillDouble(kKeyTypeMac);
    // setText clears the undo history of a line edit, so the component is retyped key by key. Only
    // then does the later check that nothing can be undone prove anything.
    form_->Edit1->clear();
    form_->Edit1->setFocus();
    QTest::keyClicks(form_->Edit1, "0123");
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(QDialog::Rejected, form_->result());
    EXPECT_TRUE(ComponentsEmpty());
    // Not even the undo history keeps a component.
    EXPECT_FALSE(form_->Edit1->isUndoAvailable());
    form_->Edit1->undo();
    EXPECT_TRUE(form_->Edit1->text().isEmpty());
}

// ---- against the terminal simulator

class KeyDeviceTest : public KeyFormTest {
  protected:
    // Engine time runs four times as fast as real time, which keeps device timeouts short. A
    // simulated delay in real milliseconds must be divided by the same factor.
    ScaledClock clock_{4};
};

TEST_F(KeyDeviceTest, TerminalInBinaryMode) {
    struct Case {
        const char* name;
        int type;
        bool single;
        const char* slot;
        std::string recorded;
    };
    // A recorded value is the key, a slash and the version. The single-length key is recorded
    // twice in a row, while a double-length key appears once as it is.
    const Case cases[] = {
        {"PinSingle", kKeyTypePin, true, "E9:00", std::string(kSingleKey) + kSingleKey + "/7"},
        {"MacDouble", kKeyTypeMac, false, "E9:01", std::string(kDoubleKey) + "/7"},
        {"KlkWithSerialCheck", kKeyTypeKlk, false, "E9:08", std::string(kDoubleKey) + "/7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own device, so the single key counted below comes from this load and
        // not from an earlier one.
        TSimulatedDevice device;
        // The last nine digits match the 123-456-789 entered in the dialog, so the serial number
        // check for the KLK passes.
        device.Simulator().SetSerialNumber("K00123456789");
        if (c.single) {
            FillSingle(c.type);
        } else {
            FillDouble(c.type, "7", "123-456-789");
        }
        ui_.AnswerMessage(TDialogResult::Ok);
        Load();
        EXPECT_EQ(std::vector<std::string>{kKeyLoaded}, Messages());
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        const auto keys = device.Simulator().Keys();
        ASSERT_EQ(1u, keys.size());
        EXPECT_EQ(c.recorded, keys.at(c.slot));
        EXPECT_EQ(TFraming::Binary, SmartPad.Mode);
        EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
        EXPECT_FALSE(ComponentsEmpty());
        EXPECT_TRUE(form_->isVisible());
        // The wait state must be switched on once and off once. The list is then cleared so that
        // the next case starts from nothing.
        EXPECT_EQ((std::vector<std::string>{"wait on", "wait off"}), view_.calls);
        view_.calls.clear();
        Open();
        ui_ = TScriptedUi();
    }
}

TEST_F(KeyDeviceTest, PinPadInAsciiModeAfterTheBinaryAttempt) {
    struct Case {
        const char* name;
        int type;
        bool single;
        std::map<std::string, std::string> recorded;
    };
    const std::string slot9 = std::string(kSlot9) + kSlot9;
    // A double-length key is stored as a key block and a single-length one as plain hex digits in
    // several slots. Both PIN loads also fill slot 9, the MAC loads do not.
    const Case cases[] = {
        {"PinDouble",
         kKeyTypePin,
         false,
         {{"6", PlainBlock(kDoubleKey, kKeyTypePin, 7)}, {"9", PlainBlock(slot9, kKeyTypePin, 7)}}},
        {"PinSingle", kKeyTypePin, true, {{"1", kSingleKey}, {"2", kSingleKey}, {"9", kSlot9}}},
        {"MacDouble", kKeyTypeMac, false, {{"0", PlainBlock(kDoubleKey, kKeyTypeMac, 7)}}},
        {"MacSingle", kKeyTypeMac, true, {{"0", kSingleKey}, {"3", kSingleKey}, {"4", kSingleKey}}},
    };
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimulatedDevice device(options);
        if (c.single) {
            FillSingle(c.type);
        } else {
            FillDouble(c.type);
        }
        ui_.AnswerMessage(TDialogResult::Ok);
        Load();
        EXPECT_EQ(std::vector<std::string>{kKeyLoaded}, Messages());
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        // The whole map is compared, so a key written to an additional slot fails the case just as
        // a missing one does.
        EXPECT_EQ(c.recorded, device.Simulator().Keys());
        // The framing is left at ASCII, which shows that the load went on after the PIN pad did
        // not respond in binary mode.
        EXPECT_EQ(TFraming::Ascii, SmartPad.Mode);
        EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
        EXPECT_FALSE(ComponentsEmpty());
        ui_ = TScriptedUi();
    }
}

// A technician loads one key into PIN pad after PIN pad: the components and their check values
// stay after a load, until a new key, another type or length, or the close empties them.
TEST_F(KeyDeviceTest, TheSameKeyGoesIntoTheNextPinPadWithoutRetyping) {
    struct Case {
        const char* name;
        int type;
        bool single;
        TerminalSimulator::Personality device;
    };
    const Case cases[] = {
        {"PinDoubleIntoPinPads", kKeyTypePin, false, TerminalSimulator::Personality::PinPad},
        {"MacSingleIntoTerminals", kKeyTypeMac, true, TerminalSimulator::Personality::Terminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalSimulator::Options options;
        options.personality = c.device;
        if (c.single) {
            FillSingle(c.type);
        } else {
            FillDouble(c.type);
        }
        // The check values are copied before the first load, to prove below that it leaves them as
        // they were.
        const std::array<QString, 3> checks = {form_->stA1->text(), form_->stA2->text(),
                                               form_->stA3->text()};
        std::map<std::string, std::string> firstKeys;
        {
            // The inner scope ends the first device before the second one is created, so the keys
            // are copied out of the simulator while it still exists.
            TSimulatedDevice first(options);
            ui_.AnswerMessage(TDialogResult::Ok);
            Load();
            firstKeys = first.Simulator().Keys();
        }
        EXPECT_FALSE(firstKeys.empty());
        EXPECT_FALSE(ComponentsEmpty());
        EXPECT_EQ(checks, (std::array<QString, 3>{form_->stA1->text(), form_->stA2->text(),
                                                  form_->stA3->text()}));
        TSimulatedDevice second(options);
        ui_.AnswerMessage(TDialogResult::Ok);
        Load();  // nothing typed between
        // ui_ is not reset between the loads, so both success messages are expected.
        EXPECT_EQ((std::vector<std::string>{kKeyLoaded, kKeyLoaded}), Messages());
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        EXPECT_EQ(firstKeys, second.Simulator().Keys());
        ui_ = TScriptedUi();
    }
}

TEST_F(KeyDeviceTest, ALoadedKeyIsEmptiedByANewKeyAnotherTypeOrLengthAndTheClose) {
    struct Case {
        const char* name;
        std::function<void(TKeyForm&)> act;
    };
    const Case cases[] = {
        {"NewKey", [](TKeyForm& f) { QTest::mouseClick(f.BitBtn3, Qt::LeftButton); }},
        {"AnotherType", [](TKeyForm& f) { f.KeyTypeButtons->button(kKeyTypeMac)->click(); }},
        {"AnotherLength", [](TKeyForm& f) { f.LenButtons->button(0)->click(); }},
        {"Close", [](TKeyForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
    };
    TSimulatedDevice device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A double-length PIN key makes each action a real change: MAC is another type and 0
        // another length. The dialog is reopened at the end of each case, because the last action
        // closes it.
        FillDouble(kKeyTypePin);
        ui_.AnswerMessage(TDialogResult::Ok);
        Load();
        ASSERT_EQ(std::vector<std::string>{kKeyLoaded}, Messages());
        ASSERT_FALSE(ComponentsEmpty());
        // Closing only hides the dialog. The object stays alive in form_, so its fields can still
        // be inspected.
        c.act(*form_);
        EXPECT_TRUE(ComponentsEmpty());
        for (QLabel* check : {form_->stA1, form_->stA2, form_->stA3}) {
            EXPECT_TRUE(check->text().isEmpty());
        }
        EXPECT_FALSE(form_->BitBtn1->isEnabled());
        EXPECT_FALSE(form_->Edit1->isUndoAvailable());
        ui_ = TScriptedUi();
        Open();
    }
}

TEST_F(KeyDeviceTest, KlkIntoAPinPadWithoutSerialNumberAfterYes) {
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    // The number is converted to upper case, loses its hyphens and is cut to nine characters:
    // "ab1-234-5678" becomes AB1234567, shown and stored as AB1-234-567.
    FillDouble(kKeyTypeKlk, "12", "ab1-234-5678");
    // Yes accepts the proposal to load the serial number and Ok closes the success message, in the
    // order in which they appear.
    ui_.AnswerMessage(TDialogResult::Yes).AnswerMessage(TDialogResult::Ok);
    Load();
    ASSERT_EQ(2u, Messages().size());
    EXPECT_EQ("Внимание!\nВ пин-паде не был загружен серийный номер.\nЗагрузить номер AB1-234-567?",
              Messages()[0]);
    EXPECT_EQ(TMessageKind::Warning, ui_.CallsOf(TCall::Message)[0].messageKind);
    EXPECT_EQ(unsigned(kButtonsYesNo), ui_.CallsOf(TCall::Message)[0].buttons);
    EXPECT_EQ(kKeyLoaded, Messages()[1]);
    // The stored text is 16 characters long: the 11 of the formatted number with five zeros in
    // front.
    EXPECT_EQ("00000AB1-234-567", device.Simulator().SerialNumber());
    const std::string slot9 = std::string(kSlot9) + kSlot9;
    // Slot F gets the loaded key in a plain block with version 12, and slot 9 the file's key
    // wrapped under that loaded key.
    const std::map<std::string, std::string> expected = {
        {"F", PlainBlock(kDoubleKey, kKeyTypeKlk, 12)}, {"9", WrappedBlock(kDoubleKey, slot9)}};
    EXPECT_EQ(expected, device.Simulator().Keys());
    // The setting starts as "000" on a fresh PIN pad, so "010" shows that the load changed it.
    EXPECT_EQ("010", device.Simulator().Setting());
}

TEST_F(KeyDeviceTest, KlkProposalAnsweredNoLoadsNothing) {
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    FillDouble(kKeyTypeKlk, "12", "123456789");
    ui_.AnswerMessage(TDialogResult::No);
    Load();
    // The one message is the proposal itself: declining it brings neither a success message nor an
    // error, and the serial number stays all zeros.
    EXPECT_EQ(1u, Messages().size());
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(device.Simulator().Keys().empty());
    EXPECT_EQ("0000000000000000", device.Simulator().SerialNumber());
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(kDouble1, form_->Edit1->text().toStdString());  // the key is still there to load
}

TEST_F(KeyDeviceTest, APinPadWithAnotherSerialNumberIsRefused) {
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    // The PIN pad reports 987654321 while the dialog is given 123456789, so the load has to stop
    // before a key is written.
    device.Simulator().SetPinPadSerialText("00000987-654-321");
    FillDouble(kKeyTypeKlk, "1", "123-456-789");
    ui_.AnswerMessage(TDialogResult::Ok);
    Load();
    EXPECT_EQ(std::vector<std::string>{"Пин-пад сообщает другой серийный номер.\nПроверьте, тот ли "
                                       "это пин-пад и тот ли это ключ."},
              Messages());
    EXPECT_TRUE(device.Simulator().Keys().empty());
    // The same serial number goes on to the key.
    form_->Edit4->setText("987654321");
    ui_.AnswerMessage(TDialogResult::Ok);
    // The components are not filled in again: the refusal left them in place, and the corrected
    // serial number, accepted without hyphens, is all that changed.
    Load();
    EXPECT_EQ(kKeyLoaded, Messages().back());
    // The two keys are the loaded one and the slot-9 key that goes with it.
    EXPECT_EQ(2u, device.Simulator().Keys().size());
}

TEST_F(KeyDeviceTest, NoSlot9KeyRefusesPinPadLoadsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* rule;
    };
    const Case cases[] = {
        {"Missing", [this] { fs::remove(dir_ + "/slot9.key"); }, "не найден"},
        {"GroupReadable", [this] { WriteSlot9Key(std::string(kSlot9) + kSlot9, 0640); },
         "доступен группе"},
        {"UnequalHalves", [this] { WriteSlot9Key(std::string(kSlot9) + kSingleKey, 0600); },
         "не совпадают"},
    };
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    for (const Case& c : cases) {
        for (int type : {kKeyTypePin, kKeyTypeKlk}) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
            TSimulatedDevice device(options);
            // The file is spoiled again for each key type. Removing a file that is already gone
            // does no harm, so the missing case can run twice.
            c.spoil();
            FillDouble(type, "4", "123456789");
            ui_.AnswerMessage(TDialogResult::Ok);
            Load();
            ASSERT_EQ(1u, Messages().size());
            // The message must name the full path as well as the broken rule, so the user can see
            // which file to correct.
            EXPECT_NE(std::string::npos, Messages()[0].find(dir_ + "/slot9.key")) << Messages()[0];
            EXPECT_NE(std::string::npos, Messages()[0].find(c.rule)) << Messages()[0];
            // Only the presence checks reached the PIN pad: no serial number, setting or key.
            for (const auto& request : device.Simulator().Log()) {
                // Requests from the binary attempt are logged too but stay unanswered by a PIN
                // pad, so only the answered ones say what reached it.
                if (request.answered) {
                    EXPECT_EQ("72", request.text);
                }
            }
            EXPECT_TRUE(device.Simulator().Keys().empty());
            EXPECT_EQ("000", device.Simulator().Setting());
            EXPECT_EQ(kDouble1, form_->Edit1->text().toStdString());
            ui_ = TScriptedUi();
        }
        // A MAC key needs no slot-9 value.
        TSimulatedDevice device(options);
        // This load runs while the file is still spoiled, which proves that the MAC path does not
        // depend on it.
        FillDouble(kKeyTypeMac);
        ui_.AnswerMessage(TDialogResult::Ok);
        Load();
        EXPECT_EQ(std::vector<std::string>{kKeyLoaded}, Messages());
        EXPECT_EQ(1u, device.Simulator().Keys().size());
        ui_ = TScriptedUi();
        // Puts a good file back, so the next case starts with nothing wrong but its own fault.
        WriteSlot9Key(std::string(kSlot9) + kSlot9, 0600);
    }
}

TEST_F(KeyDeviceTest, TheFirstCharacterAsksThePinPadForItsSerialNumber) {
    struct Case {
        const char* name;
        const char* pinPadSerial;
        bool kept;
    };
    // The reported text is 16 characters wide. In the first case its last nine digits, 123456789,
    // equal the entered number without hyphens; in the last case they differ.
    const Case cases[] = {
        {"Fits", "    000123456789", true},
        {"NoneYet", "0000000000000000", true},  // only a full load offers the proposal
        {"Another", "    000987654321", false},
    };
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimulatedDevice device(options);
        device.Simulator().SetPinPadSerialText(c.pinPadSerial);
        form_->edVer->setText("2");
        form_->Edit4->setText("123-456-789");
        // Only the refused case shows a message, so an answer is queued for that one alone.
        if (!c.kept) {
            ui_.AnswerMessage(TDialogResult::Ok);
        }
        form_->Edit1->setFocus();
        QTest::keyClicks(form_->Edit1, "A");
        EXPECT_EQ(c.kept ? "A" : "", form_->Edit1->text().toStdString());
        ASSERT_EQ(c.kept ? 0u : 1u, Messages().size());
        if (!c.kept) {
            EXPECT_EQ(0u, Messages()[0].rfind("Пин-пад сообщает другой серийный номер.", 0));
        }
        bool asked = false;
        for (const auto& request : device.Simulator().Log()) {
            // "06" is the request that asks for the serial number, and texts starting with "05"
            // are the writes. The log must contain the first and none of the second.
            asked = asked || request.text == "06";
            EXPECT_NE("05", request.text.substr(0, 2));  // nothing is written by a check
        }
        EXPECT_TRUE(asked);
        EXPECT_TRUE(device.Simulator().Keys().empty());
        EXPECT_EQ("", form_->StatusLabel->text());
        if (c.kept) {  // the next characters run no check
            device.Simulator().ClearLog();
            QTest::keyClicks(form_->Edit1, "B");
            EXPECT_TRUE(device.Simulator().Log().empty());
        }
        // Emptying the field makes the next case's "A" a first character again; otherwise no check
        // would run.
        form_->Edit1->clear();
        ui_ = TScriptedUi();
    }
}

TEST_F(KeyDeviceTest, ASlowPinPadStillTakesADoubleLengthKey) {
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    // The load's first exchange, the setting read, answered 6.5 s late on the engine's clock.
    device.Simulator().TargetFault("18", 1,
                                   {.fault = TerminalSimulator::Fault::Delay, .delayMs = 6500 / 4});
    // The delay above is 6500 / 4 = 1625 real milliseconds, which the clock running four times as
    // fast turns into 6.5 seconds for the engine.
    FillDouble(kKeyTypeMac);
    ui_.AnswerMessage(TDialogResult::Ok);
    Load();
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(std::vector<std::string>{kKeyLoaded}, Messages());
    EXPECT_EQ(PlainBlock(kDoubleKey, kKeyTypeMac, 7), device.Simulator().Keys().at("0"));
}

TEST_F(KeyDeviceTest, BinaryLoadsNeedNoSlot9Key) {
    fs::remove(dir_ + "/slot9.key");
    TSimulatedDevice device;
    FillDouble(kKeyTypePin);
    ui_.AnswerMessage(TDialogResult::Ok);
    Load();
    EXPECT_EQ(std::vector<std::string>{kKeyLoaded}, Messages());
    // The key arrives with its version although the slot-9 file is gone: on a terminal the file
    // plays no part in a PIN load.
    EXPECT_EQ(std::string(kDoubleKey) + "/7", device.Simulator().Keys().at("E9:00"));
}

TEST_F(KeyDeviceTest, NoDeviceInEitherMode) {
    TSimulatedDevice device;
    device.Simulator().SetStatus(14, 0x0BAD);  // fails the presence check, speaks no ASCII
    FillDouble(kKeyTypeMac);
    // No answer is queued because no message is expected. The failure goes to the error dialog and
    // so ends up in errors_.
    Load();
    ASSERT_EQ(1u, errors_.size());
    // rfind with position 0 tests that the text starts with the constant, so further details may
    // follow it.
    EXPECT_EQ(0u, errors_[0].rfind(kKeyNoDevice, 0)) << errors_[0];
    EXPECT_TRUE(device.Simulator().Keys().empty());
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
    EXPECT_FALSE(ComponentsEmpty());
}

TEST_F(KeyDeviceTest, SerialNumberButtonSpeaksBinaryModeOnly) {
    {
        // The terminal lives in its own scope and is gone before the PIN pad below is created.
        TSimulatedDevice device;
        device.Simulator().SetSerialNumber("K12345678901");
        QTest::mouseClick(form_->btnReadSN, Qt::LeftButton);
        EXPECT_EQ("K12345678901", form_->Edit4->text());
        EXPECT_TRUE(form_->Edit4->isEnabled());
        EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
        EXPECT_TRUE(errors_.empty());
    }
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    QTest::mouseClick(form_->btnReadSN, Qt::LeftButton);
    ASSERT_EQ(1u, errors_.size());
    EXPECT_EQ(0u, errors_[0].rfind(kSerialNoAnswer, 0)) << errors_[0];
    EXPECT_TRUE(form_->Edit4->isEnabled());
    // Not one request was answered, so the button made no second attempt in ASCII mode, unlike a
    // key load.
    for (const auto& request : device.Simulator().Log()) {
        EXPECT_FALSE(request.answered) << request.text;
    }
    EXPECT_EQ(TFraming::Binary, SmartPad.Mode);
}

// ---- the main window's command, and what the editor writes

// Everything written to a file descriptor meanwhile.
class TCapturedOutput {
  public:
    TCapturedOutput(int fd, const std::string& path) : fd_(fd), path_(path) {
        // Text already buffered goes to the old target first. After dup2 the descriptor itself
        // points at the file, so writes that bypass stdio are caught too, and closing the FILE
        // leaves the redirected descriptor open.
        std::fflush(nullptr);
        saved_ = dup(fd);
        FILE* file = std::fopen(path.c_str(), "wb");
        dup2(fileno(file), fd);
        std::fclose(file);
    }
    // Restores the descriptor when the scope is left without an explicit Stop.
    ~TCapturedOutput() { Stop(); }
    std::string Stop() {
        if (saved_ >= 0) {
            // The flush must come before the descriptor is switched back, or buffered text would
            // reach the real output and be missing from the file. With saved_ at -1, a repeated
            // call just reads the file again.
            std::fflush(nullptr);
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
        }
        return ReadAll(path_);
    }

  private:
    int fd_;
    std::string path_;
    int saved_ = -1;
};

bool Holds(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(KeyFromTheMainWindow, F7LoadsAndNoKeyByteReachesWhatTheEditorWrites) {
    // Created before the window and the device, so that the whole load runs on the faster clock.
    ScaledClock clock(4);
    TWindowFixture f;
    f.dir.Write("slot9.key", std::string(kSlot9) + kSlot9 + "\n");
    chmod(f.dir.File("slot9.key").c_str(), 0600);
    f.Start();
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    char pattern[] = "/tmp/key_output_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string outputs = pattern;
    QAction* action = f.window->Action(TActionId::KeyEnter);
    EXPECT_EQ(QKeySequence("F7"), action->shortcut());
    EXPECT_TRUE(action->isEnabled());

    std::string out;
    std::string err;
    bool seen = false;
    f.ui.AnswerMessage(TDialogResult::Yes).AnswerMessage(TDialogResult::Ok);
    // The key press below blocks in the modal dialog until it closes, so the work is queued
    // beforehand and runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TKeyForm*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no key dialog";
            return;
        }
        // Shows that the lambda got as far as the dialog. Without it, a command that opened
        // nothing could be mistaken for one that wrote nothing.
        seen = true;
        EXPECT_EQ(f.window.get(), dialog->parentWidget());
        // Only the entry of the components and the load are captured. Both outputs are restored
        // before the dialog closes, so later test messages appear as usual.
        TCapturedOutput capturedOut(1, outputs + "/stdout");
        TCapturedOutput capturedErr(2, outputs + "/stderr");
        dialog->edVer->setText("5");
        dialog->Edit4->setText("123456789");
        dialog->Edit1->setText(kDouble1);
        dialog->Edit2->setText(kDouble2);
        dialog->Edit3->setText(kDouble3);
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        out = capturedOut.Stop();
        err = capturedErr.Stop();
        // Closes the dialog, which lets the keyClick that opened it return.
        dialog->BitBtn2->click();
    });
    QTest::keyClick(f.window.get(), Qt::Key_F7);
    ASSERT_TRUE(seen);
    ASSERT_EQ(2u, f.ui.CallsOf(TCall::Message).size());
    EXPECT_EQ(kKeyLoaded, f.ui.CallsOf(TCall::Message)[1].text);
    EXPECT_EQ(2u, device.Simulator().Keys().size());
    f.window->close();  // SETTINGS.INI is written back

    // The components, the key and their check values, as text and as bytes.
    std::vector<std::string> secrets;
    // Each of the four values gives seven forms: the hex text in upper and lower case, the 16 raw
    // bytes, both 8-byte halves as bytes and both halves as hex, 28 in all.
    for (const char* hex : {kDouble1, kDouble2, kDouble3, kDoubleKey}) {
        QString text(hex);
        secrets.push_back(hex);
        secrets.push_back(text.toLower().toStdString());
        const auto bytes = BytesOf(hex);
        // Built from iterators, so the zero byte at the start of kDouble2 is kept and searched
        // for; a C string would end there.
        secrets.emplace_back(bytes.begin(), bytes.end());
        secrets.emplace_back(bytes.begin(), bytes.begin() + 8);
        secrets.emplace_back(bytes.begin() + 8, bytes.end());
        secrets.push_back(std::string(hex).substr(0, 16));
        secrets.push_back(std::string(hex).substr(16));
    }
    std::vector<std::string> written = {out, err};
    for (const auto& call : f.ui.Calls()) {
        written.push_back(call.text);
    }
    // The scan has to come after the window has closed and written its settings. It also reads
    // slot9.key, whose value is not among the listed forms.
    for (const auto& entry : fs::recursive_directory_iterator(f.dir.Path())) {
        if (entry.is_regular_file()) {
            written.push_back(ReadAll(entry.path().string()));
        }
    }
    for (const std::string& text : written) {
        for (const std::string& secret : secrets) {
            // The failure text names neither the value nor where it was found, so a failing run
            // does not print key material itself.
            EXPECT_FALSE(Holds(text, secret)) << "a key byte sequence was written";
        }
    }
    // 08D7 and FB09 are the check values of the first two components. They are looked for in the
    // two captured outputs only.
    for (const std::string& text : {out, err}) {
        for (const char* check : {"08D7", "FB09"}) {
            EXPECT_FALSE(Holds(text, check));
        }
    }
    fs::remove_all(outputs);
}

// ---- screenshot

TEST_F(KeyFormTest, ScreenshotWithTheComponentsMasked) {
    form_->edVer->setText("1");
    form_->Edit4->setText("123-456-789");
    for (int i = 0; i < 3; ++i) {
        // Setting the focus on one component masks the one before it; the third is masked when the
        // focus goes to the version field after the loop.
        Component(i)->setFocus();
        Component(i)->setText(std::array{kDouble1, kDouble2, kDouble3}[static_cast<size_t>(i)]);
    }
    form_->edVer->setFocus();
    QTest::qWait(20);
    for (int i = 0; i < 3; ++i) {
        // Checked before the picture is taken, so no readable component can end up in the saved
        // image.
        EXPECT_EQ(QLineEdit::Password, Component(i)->echoMode());
    }
    EXPECT_TRUE(form_->BitBtn1->isEnabled());
    const QString dir = QStringLiteral(PROJECT_BINARY_DIR "/editor/screenshots");
    QDir().mkpath(dir);
    const QImage image = form_->grab().toImage();
    EXPECT_TRUE(image.save(dir + "/key_form.png"));
    // Choosing PIN empties the components and hides the serial row, so the second picture shows an
    // empty form that must still have the same size.
    form_->KeyTypeButtons->button(kKeyTypePin)->click();
    QCoreApplication::processEvents();
    const QImage pin = form_->grab().toImage();
    EXPECT_EQ(image.size(), pin.size());
    EXPECT_TRUE(pin.save(dir + "/key_form_pin.png"));
}

}  // namespace
