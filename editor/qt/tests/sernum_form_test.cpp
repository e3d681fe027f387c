// The serial-number dialog offscreen: its pages and keys, the checks before OK, Serial.txt in a
// temporary directory, the serial number read from the terminal simulator, and a screenshot of
// each page.
#include "editor/qt/sernum_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "core/code_page.h"
#include "editor/model/app_exception.h"
#include "editor/form/korvel_form.h"
#include "editor/files/mem_ini_file.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/tests/support/simulated_device.h"
#include "editor/tests/support/recording_view.h"
#include "terminal/smart_pad.h"
#include "terminal/tests/support/scaled_clock.h"

namespace {

namespace fs = std::filesystem;
using TCall = TScriptedUi::TCallKind;

const char kSettings[] =
    "[General]\r\nComPort=1\r\n"
    "[Models]\r\nModel1=Alpha\r\nChar1=A\r\nModel2=Beta\r\nChar2=B\r\nModel3=Gamma\r\nChar3=C\r\n"
    "Model4=Kappa\r\nChar4=K\r\n"
    "[Terbanks]\r\nTB38=Северный банк\r\nTB16=Южный банк\r\nTB=без кода\r\n";

class SernumFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApplication();
        korvel_.View = &view_;
        char pattern[] = "/tmp/sernum_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        korvel_.Settings.LoadFromBytes(kSettings);
        Open();
    }
    void TearDown() override {
        form_.reset();
        fs::remove_all(dir_);
        ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    }
    void Open() {
        form_ = std::make_unique<TSernumForm>(korvel_);
        form_->SerialFilePath = Path();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    std::string Path() const { return dir_ + "/Serial.txt"; }
    std::string Content() const {
        std::string text;
        if (FILE* f = std::fopen(Path().c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                text.append(buffer, n);
            }
            std::fclose(f);
        }
        return text;
    }
    bool OnAddPage() const { return form_->PageControl1->currentWidget() == form_->tsAddSN; }
    bool OnListPage() const { return form_->PageControl1->currentWidget() == form_->tsSNList; }
    QWidget* Focus() const { return QApplication::focusWidget(); }
    // Insert in the list, the model, the text, Enter.
    void AddByKeys(int model, const QString& serial) {
        QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
        ASSERT_TRUE(OnAddPage());
        form_->cbModel->setCurrentIndex(model);
        QTest::keyClicks(form_->edSN, serial);
        QTest::keyClick(form_->edSN, Qt::Key_Return);
    }
    QStringList Listed() const {
        QStringList rows;
        for (int i = 0; i < form_->lbSerNum->count(); ++i) {
            rows << form_->lbSerNum->item(i)->text();
        }
        return rows;
    }
    void ChooseBankAndBranch(int bank, const QString& branch) {
        form_->cbTerbank->setCurrentIndex(bank);
        form_->edPelkar->setFocus();
        form_->edPelkar->setCursorPosition(0);
        QTest::keyClicks(form_->edPelkar, branch);
    }

    std::string dir_;
    TKorvelForm korvel_;
    TRecordingView view_;
    TScriptedUi ui_;
    TScopedUi scoped_{ui_};
    std::unique_ptr<TSernumForm> form_;
};

TEST_F(SernumFormTest, ShowFillsTheListsFromTheSettings) {
    EXPECT_EQ("Список серийных номеров криптооборудования", form_->windowTitle());
    EXPECT_FALSE(form_->PageControl1->tabBar()->isVisible());
    EXPECT_TRUE(OnListPage());
    EXPECT_EQ(0, form_->lbSerNum->count());
    ASSERT_EQ(4, form_->cbModel->count());
    EXPECT_EQ("Gamma", form_->cbModel->itemText(2));
    EXPECT_EQ(QChar('C'), form_->cbModel->itemData(2).toChar());
    EXPECT_EQ(-1, form_->cbModel->currentIndex());
    ASSERT_EQ(2, form_->cbTerbank->count());
    EXPECT_EQ("Северный банк", form_->cbTerbank->itemText(0));
    EXPECT_EQ(38, form_->cbTerbank->itemData(0).toInt());
    EXPECT_EQ(16, form_->cbTerbank->itemData(1).toInt());
    EXPECT_EQ(-1, form_->cbTerbank->currentIndex());
    EXPECT_EQ("Прочитать сериный номер из подключенного устройства", form_->PPReadBtn->toolTip());
}

TEST_F(SernumFormTest, KeysOfTheListPage) {
    AddByKeys(2, "12-34");
    EXPECT_TRUE(OnListPage());
    AddByKeys(0, "ab5");  // the field shows upper case
    EXPECT_EQ(QStringList({"C00000001234", "A00000000AB5"}), Listed());
    EXPECT_EQ(0, form_->lbSerNum->item(1)->data(Qt::UserRole).toInt());

    // Delete asks; No keeps the entry, Yes removes it.
    form_->lbSerNum->setCurrentRow(0);
    ui_.AnswerMessage(TDialogResult::No).AnswerMessage(TDialogResult::Yes);
    QTest::keyClick(form_->lbSerNum, Qt::Key_Delete);
    EXPECT_EQ(2, form_->lbSerNum->count());
    QTest::keyClick(form_->lbSerNum, Qt::Key_Delete);
    EXPECT_EQ(QStringList({"A00000000AB5"}), Listed());
    const auto questions = ui_.CallsOf(TCall::Message);
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ("Вы действительно хотите удалить номер\n\"C00000001234\"", questions[0].text);
    EXPECT_EQ(TMessageKind::Confirmation, questions[0].messageKind);
    EXPECT_EQ(unsigned{kButtonsYesNo}, questions[0].buttons);

    // Delete with nothing selected asks nothing.
    form_->lbSerNum->clearSelection();
    QTest::keyClick(form_->lbSerNum, Qt::Key_Delete);
    EXPECT_EQ(2u, ui_.CallsOf(TCall::Message).size());

    // Escape on the list page closes with Cancel and writes nothing.
    QTest::keyClick(form_->lbSerNum, Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(QDialog::Rejected, form_->result());
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(SernumFormTest, KeysOfTheAddPage) {
    // Escape returns without adding.
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    form_->cbModel->setCurrentIndex(1);
    QTest::keyClicks(form_->edSN, "777");
    QTest::keyClick(form_->edSN, Qt::Key_Escape);
    EXPECT_TRUE(OnListPage());
    EXPECT_EQ(0, form_->lbSerNum->count());
    EXPECT_TRUE(form_->isVisible());

    // The add page starts again with no model and an empty field.
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    EXPECT_EQ(-1, form_->cbModel->currentIndex());
    EXPECT_EQ("", form_->edSN->text());

    // Enter without a model, then with blanks only: the message, the focus, the page stays.
    ui_.AnswerMessage(TDialogResult::Ok).AnswerMessage(TDialogResult::Ok);
    QTest::keyClicks(form_->edSN, "123");
    QTest::keyClick(form_->edSN, Qt::Key_Return);
    EXPECT_TRUE(OnAddPage());
    EXPECT_EQ(form_->cbModel, Focus());
    form_->cbModel->setCurrentIndex(3);
    form_->edSN->setText("   ");
    QTest::keyClick(form_->cbModel, Qt::Key_Return);
    EXPECT_TRUE(OnAddPage());
    EXPECT_EQ(form_->edSN, Focus());
    const auto messages = ui_.CallsOf(TCall::Message);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("Не указана модель!", messages[0].text);
    EXPECT_EQ("Не указан серийный номер!", messages[1].text);
    EXPECT_EQ(0, form_->lbSerNum->count());

    // Twelve characters at most; the entry keeps the last eleven of 0-9 and A-Z.
    form_->edSN->clear();
    QTest::keyClicks(form_->edSN, "123456789012345");
    EXPECT_EQ(12, form_->edSN->text().size());
    QTest::mouseClick(form_->AcceptBtn, Qt::LeftButton);
    EXPECT_TRUE(OnListPage());
    EXPECT_EQ(QStringList({"K23456789012"}), Listed());
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(SernumFormTest, NoModelsMeansNothingCanBeAdded) {
    korvel_.Settings.LoadFromBytes("[General]\r\nComPort=1\r\n");
    Open();
    EXPECT_EQ(0, form_->cbModel->count());
    EXPECT_EQ(0, form_->cbTerbank->count());
    ui_.AnswerMessage(TDialogResult::Ok);
    AddByKeys(-1, "123");
    ASSERT_EQ(1u, ui_.CallsOf(TCall::Message).size());
    EXPECT_EQ("Не указана модель!", ui_.CallsOf(TCall::Message)[0].text);
}

TEST_F(SernumFormTest, OkWithoutBankOrBranchBeepsAndKeepsTheDialogOpen) {
    AddByKeys(0, "1");
    // No bank.
    QTest::keyClick(form_->lbSerNum, Qt::Key_Return);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->cbTerbank, Focus());
    // A bank, but a branch field of blanks.
    form_->cbTerbank->setCurrentIndex(0);
    QTest::keyClick(form_->lbSerNum, Qt::Key_Return);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->edPelkar, Focus());
    // Zeros are no branch either.
    QTest::keyClicks(form_->edPelkar, "0000");
    QTest::mouseClick(form_->AcceptBtn, Qt::LeftButton);
    EXPECT_TRUE(form_->isVisible());
    const auto beeps = ui_.CallsOf(TCall::Beep);
    ASSERT_EQ(3u, beeps.size());
    EXPECT_EQ(TBeepKind::Error, beeps[0].beep);
    EXPECT_TRUE(ui_.CallsOf(TCall::Message).empty());  // a beep, no message
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_EQ(1, form_->lbSerNum->count());
}

TEST_F(SernumFormTest, OkAppendsTheListToSerialTxt) {
    std::ofstream(Path(), std::ios::binary) << "POS;old\r\n";
    AddByKeys(0, "12345678");
    AddByKeys(2, "12-34");
    ChooseBankAndBranch(0, "12");  // a partly filled field: its digits
    QTest::keyClick(form_->lbSerNum, Qt::Key_Return);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(QDialog::Accepted, form_->result());
    EXPECT_EQ(
        "POS;old\r\n"
        "POS;A00012345678;Alpha;K;T;38;0012\r\n"
        "POS;C00000001234;Gamma;K;T;38;0012\r\n",
        Content());
    EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(SernumFormTest, AnEmptyListCreatesAMissingFile) {
    ChooseBankAndBranch(1, "1234");
    QTest::mouseClick(form_->AcceptBtn, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, form_->result());
    EXPECT_TRUE(fs::exists(Path()));
    EXPECT_EQ("", Content());
}

TEST_F(SernumFormTest, TheFileIsInTheEncodingOfTheSettings) {
    korvel_.Settings.LoadFromBytes(
        Utf8ToCp1251("[Models]\r\nModel1=Пинпад\r\nChar1=P\r\n[Terbanks]\r\nTB5=Пятый\r\n"));
    ASSERT_EQ(TMemIniFile::TEncoding::Cp1251, korvel_.Settings.Encoding());
    Open();
    AddByKeys(0, "9");
    ChooseBankAndBranch(0, "7");
    QTest::mouseClick(form_->AcceptBtn, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, form_->result());
    EXPECT_EQ(Utf8ToCp1251("POS;P00000000009;Пинпад;K;T;05;0007\r\n"), Content());
}

TEST_F(SernumFormTest, AFileThatCannotBeWrittenKeepsTheDialogOpenWithItsEntries) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> block;
    };
    const Case cases[] = {
        {"a directory in its place", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
        {"a full device through a link",
         [](const std::string& p) { ASSERT_EQ(0, symlink("/dev/full", p.c_str())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Path());
        c.block(Path());
        Open();
        AddByKeys(1, "42");
        ChooseBankAndBranch(0, "1");
        ui_.AnswerMessage(TDialogResult::Ok);
        QTest::keyClick(form_->lbSerNum, Qt::Key_Return);
        EXPECT_TRUE(form_->isVisible());
        EXPECT_EQ(QStringList({"B00000000042"}), Listed());
        const auto messages = ui_.CallsOf(TCall::Message);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ("Невозможно записать файл" + Path(), messages.back().text);
        EXPECT_EQ(TMessageKind::Error, messages.back().messageKind);
        // Once the path can take the list, OK writes it.
        fs::remove_all(Path());
        QTest::keyClick(form_->lbSerNum, Qt::Key_Return);
        EXPECT_EQ(QDialog::Accepted, form_->result());
        EXPECT_EQ("POS;B00000000042;Beta;K;T;38;0001\r\n", Content());
    }
}

// ---- the serial number from the device

class SernumDeviceTest : public SernumFormTest {
  protected:
    void Read() { QTest::mouseClick(form_->PPReadBtn, Qt::LeftButton); }
    ScaledClock clock_{4};
};

TEST_F(SernumDeviceTest, FromATerminalInBinaryMode) {
    TSimulatedDevice device;
    device.Simulator().SetSerialNumber("K12345678901");
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    Read();
    EXPECT_EQ("K12345678901", form_->edSN->text());
    EXPECT_EQ(3, form_->cbModel->currentIndex());  // the model whose letter is K
    EXPECT_EQ(TFraming::Binary, SmartPad.Mode);
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
    QTest::keyClick(form_->edSN, Qt::Key_Return);
    EXPECT_EQ(QStringList({"K12345678901"}), Listed());
    EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(SernumDeviceTest, FromAPinPadInAsciiModeAfterTheBinaryAttempt) {
    TerminalSimulator::Options options;
    options.personality = TerminalSimulator::Personality::PinPad;
    TSimulatedDevice device(options);
    device.Simulator().SetPinPadSerialText("    000087654321");
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    form_->cbModel->setCurrentIndex(0);
    Read();
    EXPECT_EQ("C00087654321", form_->edSN->text());
    EXPECT_EQ(2, form_->cbModel->currentIndex());  // Gamma, letter C
    EXPECT_EQ(TFraming::Ascii, SmartPad.Mode);
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
    // The binary speed requests came first, and the PIN pad did not understand them.
    const auto log = device.Simulator().Log();
    ASSERT_FALSE(log.empty());
    EXPECT_FALSE(log.front().answered);
    EXPECT_EQ("150600", log.front().text.substr(0, 6));
}

TEST_F(SernumDeviceTest, BytesOutsideTheSetAreShownForCorrection) {
    TSimulatedDevice device;
    device.Simulator().SetSerialNumber(std::string("Z12;4\n6789\0\0", 12));
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    Read();
    EXPECT_EQ("Z12;4?6789", form_->edSN->text());
    EXPECT_EQ(-1, form_->cbModel->currentIndex());  // no model has the letter Z
    form_->cbModel->setCurrentIndex(0);
    QTest::keyClick(form_->edSN, Qt::Key_Return);
    EXPECT_EQ(QStringList({"A000Z1246789"}), Listed());
}

TEST_F(SernumDeviceTest, NoDeviceAnswersReportsTheCodeAndKeepsTheField) {
    TSimulatedDevice device;
    device.Simulator().SetStatus(14, 0x0BAD);  // fails the presence check, speaks no ASCII
    QString shown;
    ShowErrorDialog = [&](TErrorForm& dialog) { shown = dialog.ErrorTextLabel->text(); };
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    form_->edSN->setText("123");
    Read();
    EXPECT_TRUE(shown.startsWith("Пин-пад не отвечает!")) << shown.toStdString();
    EXPECT_EQ("123", form_->edSN->text());
    EXPECT_TRUE(OnAddPage());
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(TComConnector::kStateClosed, SmartPad.Connector->GetState());
    EXPECT_EQ((std::vector<std::string>{"wait on", "wait off"}), view_.calls);
}

// ---- the main window's command

TEST(SernumFromTheMainWindow, ShiftF7CollectsIntoSerialTxtInTheWorkingDirectory) {
    TWindowFixture f;  // the bundled SETTINGS.INI, with its models and banks
    f.Start();
    char pattern[] = "/tmp/sernum_cwd_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const fs::path saved = fs::current_path();
    fs::current_path(pattern);
    QAction* action = f.window->Action(TActionId::SerNum);
    EXPECT_EQ(QKeySequence("Shift+F7"), action->shortcut());
    EXPECT_TRUE(action->isEnabled());
    bool seen = false;
    // The dialog runs modally: drive it from the event loop it runs.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSernumForm*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no serial-number dialog";
            return;
        }
        seen = true;
        EXPECT_EQ(f.window.get(), dialog->parentWidget());
        EXPECT_EQ(3, dialog->cbModel->count());
        EXPECT_EQ(3, dialog->cbTerbank->count());
        QTest::keyClick(dialog->lbSerNum, Qt::Key_Insert);
        dialog->cbModel->setCurrentIndex(1);
        dialog->edSN->setText("4455");
        QTest::keyClick(dialog->edSN, Qt::Key_Return);
        dialog->cbTerbank->setCurrentIndex(1);
        dialog->edPelkar->setText("0301");
        QTest::keyClick(dialog->lbSerNum, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        }
    });
    QTest::keyClick(f.window.get(), Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_TRUE(seen);
    std::ifstream in("Serial.txt", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ("POS;B00000004455;PP-200;K;T;38;0301\r\n", content);
    EXPECT_TRUE(f.ui.Calls().empty());
    fs::current_path(saved);
    fs::remove_all(pattern);
}

// ---- screenshots

TEST_F(SernumFormTest, ScreenshotOfEachPage) {
    AddByKeys(0, "12345678");
    AddByKeys(2, "12-34");
    form_->cbTerbank->setCurrentIndex(0);
    form_->edPelkar->setText("1234");
    QTest::qWait(20);
    EXPECT_TRUE(form_->grab().toImage().save(ScreenshotPath("sernum_list_page.png")));
    QTest::keyClick(form_->lbSerNum, Qt::Key_Insert);
    form_->cbModel->setCurrentIndex(1);
    QTest::keyClicks(form_->edSN, "00012-345");
    QTest::qWait(20);
    EXPECT_TRUE(OnAddPage());
    EXPECT_TRUE(form_->grab().toImage().save(ScreenshotPath("sernum_add_page.png")));
}

}  // namespace
