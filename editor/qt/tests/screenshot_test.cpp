// Renders the main window with the sample parameter set, the error dialog and a question of the
// new-document wizard to PNG files in the build tree (editor/screenshots/), and checks what they
// show.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include "editor/model/app_exception.h"
#include "editor/qt/error_dialog.h"
#include "editor/qt/error_display.h"
#include "editor/qt/tests/support/qt_fixture.h"
#include "editor/qt/wizard_form.h"

namespace {

// Collects the column 0 texts of the top-level rows in model order. An invalid QModelIndex stands
// for the tree's root, so nothing below the first level is included.
QStringList TopRows(QAbstractItemModel* model) {
    QStringList rows;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        rows << model->index(row, 0, QModelIndex()).data().toString();
    }
    return rows;
}

TEST(Screenshot, MainWindowWithTheSampleSet) {
    TWindowFixture fixture;
    const std::string sample = fixture.dir.File("sample.tlv");
    // Started as the README's command starts it: the sample set on the command line.
    fixture.window = std::make_unique<TKorvelMainWindow>(fixture.dir.Options({sample}));
    fixture.window->show();
    QTest::qWait(20);
    ASSERT_TRUE(fixture.window->FormShown());
    TDataTreeView* view = fixture.window->vstTagTree;
    view->expandAll();
    // At the size it opens with: the whole tool bar shows.
    fixture.window->UpdateActions();
    QTest::qWait(20);
    EXPECT_EQ(QString::fromStdString("Настройка терминалов - [" + sample + "]"),
              fixture.window->windowTitle());
    const QStringList rows = TopRows(view->model());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(QStringList({"Терминал", "Карты", "Ключи", "Сервис"}), rows);
    const QModelIndex terminal = view->model()->index(0, 0, QModelIndex());
    ASSERT_GE(view->model()->rowCount(terminal), 2);
    EXPECT_EQ("Номер терминала", view->model()->index(0, 0, terminal).data().toString());
    EXPECT_EQ("00012345", view->model()->index(0, 1, terminal).data().toString());
    EXPECT_EQ("Параметр", view->model()->headerData(0, Qt::Horizontal).toString());
    EXPECT_EQ("Значение", view->model()->headerData(1, Qt::Horizontal).toString());
    const QImage image = fixture.window->grab().toImage();
    EXPECT_TRUE(image.save(ScreenshotPath("main_window.png")));
    EXPECT_GT(image.width(), 800);
    // A long load: the label and the gauge in their place, the tree where it was.
    fixture.window->ShowProgress("Чтение...");
    fixture.window->SetProgress(40);
    QTest::qWait(20);
    const QImage loading = fixture.window->grab().toImage();
    EXPECT_TRUE(loading.save(ScreenshotPath("main_window_loading.png")));
    fixture.window->HideProgress();
}

TEST(Screenshot, ErrorDialogWithDetails) {
    TWindowFixture fixture;
    fixture.Start();
    QImage image;
    int closedHeight = 0;
    int openHeight = 0;
    QString label;
    // The error display's own dialog for a device error of the resource, details shown.
    ShowErrorDialog = [&](TErrorForm& dialog) {
        // show() returns at once, whereas exec() would wait for a user. The closed height has to
        // be read before DescrBtnClick opens the details.
        dialog.show();
        closedHeight = dialog.height();
        dialog.DescrBtnClick();
        openHeight = dialog.height();
        QTest::qWait(20);
        label = dialog.ErrorTextLabel->text();
        image = dialog.grab().toImage();
    };
    // The exception goes through the guard to the hook above, which fills the captured locals
    // before the checks below run. Code 233 appears in the label's last line, after the text that
    // explains it.
    RunGuarded([] { throw EAppException("Не удалось прочитать параметры терминала", 233); });
    // The hook outlives this test and the lambda above holds references to its locals, so it has
    // to be replaced before they go out of scope.
    ShowErrorDialog = [](TErrorForm& dialog) { dialog.exec(); };
    EXPECT_EQ(TErrorForm::kHeightWithoutDetails, closedHeight);
    EXPECT_EQ(TErrorForm::kHeightWithDetails, openHeight);
    EXPECT_EQ(
        "Не удалось прочитать параметры терминала\n\nНет ответа от терминала.\n[Код ошибки: 233]",
        label);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(TErrorForm::kHeightWithDetails, image.height());
    EXPECT_TRUE(image.save(ScreenshotPath("error_dialog.png")));
}

TEST(Screenshot, WizardQuestion) {
    TestApplication();
    TScriptedUi ui;
    TMemIniFile settings;
    ASSERT_TRUE(settings.LoadFromFile(BuiltAppDirectory() + "/SETTINGS.INI"));
    TWizardWalk walk(settings, ui);
    TWizardForm dialog(walk);
    dialog.FormShow();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.ItmBox->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(-1, dialog.ItmBox->currentRow());
    EXPECT_EQ("Как терминал связывается с сервером?", dialog.QuestLabel->text());
    EXPECT_EQ(2, dialog.ItmBox->count());
    const QImage image = dialog.grab().toImage();
    EXPECT_TRUE(image.save(ScreenshotPath("wizard_question.png")));
    EXPECT_GT(image.width(), 300);
    dialog.done(TWizardForm::kResultCancel);
}

}  // namespace
