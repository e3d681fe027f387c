// The form's part of the main window: every forwarder reaches the view in order, with the gauge
// held to 0-100, and a form without a view does nothing.
#include <gtest/gtest.h>

#include "editor/form/korvel_form.h"
#include "editor/tests/support/recording_view.h"

namespace {

TEST(MainViewForwarders, EveryCallReachesTheViewInOrder) {
    TKorvelForm form;
    TRecordingView view;
    form.View = &view;
    view.clipboard["TLI Data"] = {1, 2};
    view.onEditItem = [](TValueRecord*, TValueRecord*, bool canChange) { return canChange; };
    const std::vector<uint8_t> bytes{9, 8};
    std::vector<uint8_t> read;

    form.ShowProgress("Загрузка...");
    form.SetProgress(-5);
    form.SetProgress(60);
    form.SetProgress(101);
    form.ProcessPaintMessages();
    form.HideProgress();
    form.odFile.fileName = "a.tlv";
    form.UpdateCaption();
    form.SetBusy(1);
    form.SetWaitCursor(true);
    form.SetWaitCursor(false);
    EXPECT_TRUE(form.EditItem(nullptr, nullptr, true));
    EXPECT_FALSE(form.EditItem(nullptr, nullptr, false));
    form.SetClipboardData("TLV Data", bytes);
    EXPECT_TRUE(form.HasClipboardFormat("TLI Data"));
    EXPECT_TRUE(form.GetClipboardData("TLV Data", read));
    EXPECT_FALSE(form.GetClipboardData("Other", read));
    form.CloseWindow();

    EXPECT_EQ(bytes, read);
    EXPECT_EQ(1, form.Busy);
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{
                  "progress Загрузка...", "gauge 0", "gauge 60", "gauge 100", "paint", "hide",
                  "caption Настройка терминалов - [a.tlv]", "busy", "wait on", "wait off",
                  "edit 1", "edit 0", "clipboard set TLV Data", "clipboard has TLI Data",
                  "clipboard get TLV Data", "clipboard get Other", "close"}));
    EXPECT_EQ(view.CallsOf("gauge"), (std::vector<std::string>{"gauge 0", "gauge 60", "gauge 100"}));
}

TEST(MainViewForwarders, AFormWithoutAViewDoesNothing) {
    TKorvelForm form;
    form.ShowProgress("x");
    form.SetProgress(5);
    form.HideProgress();
    form.ProcessPaintMessages();
    form.UpdateCaption();
    form.CloseWindow();
    form.SetWaitCursor(true);
    form.SetBusy(1);
    EXPECT_EQ(1, form.Busy);
    std::vector<uint8_t> bytes;
    form.SetClipboardData("TLV Data", bytes);
    EXPECT_FALSE(form.EditItem(nullptr, nullptr, true));
    EXPECT_FALSE(form.HasClipboardFormat("TLV Data"));
    EXPECT_FALSE(form.GetClipboardData("TLV Data", bytes));
}

}  // namespace
