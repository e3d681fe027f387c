// The editing commands without a window: delete, edit, add beside and under through the element
// chooser, copy and paste, and drag and drop in description editing, with the value editor and
// the chooser answered by the recording view and the questions by the scripted UI.
#include <gtest/gtest.h>

#include <map>

#include "core/tlv_codec.h"
#include "core/tlv_defs.h"
#include "editor/form/add_item_form.h"
#include "editor/model/app_exception.h"
#include "editor/model/silent_abort.h"
#include "editor/tests/support/editing_description.h"
#include "editor/tests/support/model_fixture.h"
#include "editor/tests/support/recording_view.h"

namespace {

// These texts are compared whole with what the form raises or asks, so line breaks and spacing
// count as well.
constexpr char kRefused[] =
    "Удаление данного элемента невозможно\nОн является обязательным для своего "
    "элемента-владельца";
constexpr char kLastItem[] =
    "Вы удаляете последний элемент данных в элементе-владельце.\nЭто приведет к удалению всего "
    "элемента-владельца целиком.Продолжать?";
constexpr char kWarningEdit[] = "Вы изменяте потенциально небезопасный элемент!\n\nПродолжать?";

class EditingCommands : public TModelFixture {
  protected:
    // Puts the recording view in place of the window and plays the value editor. A test decides
    // the outcome by filling editAnswers before it runs the command.
    EditingCommands() {
        form.View = &view;
        view.onEditItem = [this](TValueRecord* item, TValueRecord*, bool canChange) {
            // Noted before the answer is looked up, so an editor that is then cancelled is counted
            // too.
            edits.push_back(canChange);
            const auto answer = editAnswers.find(item->tag);
            if (answer == editAnswers.end()) {
                return false;
            }
            // Only the bytes are written here. The value text, the caption and the modified flag
            // that the tests check are left to the form.
            item->bytes = answer->second;
            return true;
        };
        // The description goes in first: the parameter bytes hold tags and values, while names
        // such as "Имя" and rules such as DISABLE EDIT come from the description.
        LoadParameterDescription(EditingDescription());
        LoadParameters(EditingParameters());
    }

    // The instance-th node of the data tree with the tag, in depth-first order.
    TTreeNode* Find(uint32_t tag, int instance = 0) const {
        for (TTreeNode* node = form.vstTagTree.GetFirst(); node;
             node = form.vstTagTree.GetNext(node)) {
            // The counter goes down only on a node whose tag matches, as the right side is not
            // evaluated otherwise. With instance 1 the first match compares 1 with 0 and is passed
            // over, and the second compares 0 with 0 and is returned.
            if (NodeTag(node) == tag && instance-- == 0) {
                return node;
            }
        }
        return nullptr;
    }
    void Focus(uint32_t tag, int instance = 0) {
        TTreeNode* node = Find(tag, instance);
        // A missing node is reported here with its tag in hex, and the form's handler is not
        // called with null.
        ASSERT_NE(nullptr, node) << std::hex << tag;
        form.vstTagTreeFocusChanged(node);
    }
    // The document as the terminal would receive it: deleted items as zero-length items.
    TBytes TerminalBytes() {
        MemoryStream stream;
        // Starts a write at each top-level node. Disabled nodes are included, which is the
        // difference from a saved file: after DF8101 is deleted it appears here with length zero,
        // while SaveParameters leaves it out.
        for (TTreeNode* node = form.vstTagTree.GetFirst(); node; node = node->NextSibling()) {
            form.WriteNodes(AppendTo(stream), node, TSelection::Document, TDisabledNodes::Included);
        }
        return stream.Bytes();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        // Takes only the message boxes from the scripted UI's record, in the order they were
        // asked.
        for (const auto& call : ui.CallsOf(TScriptedUi::TCallKind::Message)) {
            texts.push_back(call.text);
        }
        return texts;
    }
    // Runs a command; the text of the error it raised, "abort" for the silent abort, "" when
    // it ran through.
    template <typename TCommand>
    std::string Run(TCommand command) {
        try {
            command();
        } catch (const EAbort&) {
            // A word of its own keeps the silent abort apart from an error that the user would see
            // and from a command that ran through.
            return "abort";
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    TRecordingView view;
    std::map<uint32_t, TBytes> editAnswers;  // bytes the value editor stores per tag; none: Cancel
    std::vector<bool> edits;                 // canChange of each value editor shown
};

// ---- Delete ----

struct TDeleteRow {
    // The defaults describe a command that asks nothing, raises nothing and changes nothing; a row
    // names only what departs from that. The saved and terminal bytes are given in each row.
    const char* name;
    uint32_t tag;
    int instance = 0;
    std::vector<TDialogResult> answers;
    const char* result = "";  // the command's error, "abort" or ""
    std::vector<std::string> questions;
    bool modified = false;
    TBytes saved;     // the file the document saves as afterwards
    TBytes terminal;  // what the terminal would receive
};

class DeleteCommand : public EditingCommands, public ::testing::WithParamInterface<TDeleteRow> {};

// The items of the first group as a document stores them, without a header for the group FF8101
// itself.
const TBytes kTerminalGroup =
    Cat({Tlv(0xDF8101, Oem("Касса")), Tlv(0xDF8102, U16(30)), Tlv(0xDF8103, U8(5))});
// The items of the group FF8102, again without its header: one card and two keys. The keys differ
// in their number, which is the identity that tells equal items apart.
const TBytes kCardsGroup = Cat({Card(), Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))});

TEST_P(DeleteCommand, Table) {
    const TDeleteRow& row = GetParam();
    // Queued before the command runs, because it asks its questions before it returns.
    for (TDialogResult answer : row.answers) {
        ui.AnswerMessage(answer);
    }
    Focus(row.tag, row.instance);
    EXPECT_EQ(row.result, Run([&] { form.ItemDeleteActionExecute(); }));
    // Also fails on a question that was not expected: the refused rows list none, so the refusal
    // has to come before any confirmation.
    EXPECT_EQ(row.questions, Messages());
    EXPECT_EQ(row.modified, form.DocumentModified);
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(ToHex(row.saved), ToHex(SaveParameters()));
    EXPECT_EQ(ToHex(row.terminal), ToHex(TerminalBytes()));
}

const std::string kAskName = "Вы действительно хотите удалить параметр\n\"Имя\"?";

// Key 1 is FF8120 with the identity DF8121 and the value DF8122. The identity cannot be deleted,
// so DF8122 is the last item that can go, and deleting it brings up the question about the whole
// owner. On Ok the file loses key 1 entirely, while the terminal still gets FF8120 with DF8121
// inside, enough to say which key is meant.
INSTANTIATE_TEST_SUITE_P(
    EditingCommands, DeleteCommand,
    ::testing::Values(
        TDeleteRow{.name = "IdentityIsRefused",
                   .tag = 0xDF8121,
                   .result = kRefused,
                   .saved = Cat({kTerminalGroup, kCardsGroup}),
                   .terminal = Cat({kTerminalGroup, kCardsGroup})},
        TDeleteRow{.name = "IdentityPartIsRefused",
                   .tag = 0xDF8112,
                   .result = kRefused,
                   .saved = Cat({kTerminalGroup, kCardsGroup}),
                   .terminal = Cat({kTerminalGroup, kCardsGroup})},
        TDeleteRow{.name = "NoKeepsTheItem",
                   .tag = 0xDF8101,
                   .answers = {TDialogResult::No},
                   .result = "abort",
                   .questions = {kAskName},
                   .saved = Cat({kTerminalGroup, kCardsGroup}),
                   .terminal = Cat({kTerminalGroup, kCardsGroup})},
        // A deleted level-1 item is left out of files and goes to the terminal as zero-length.
        TDeleteRow{.name = "YesDeletesATopItem",
                   .tag = 0xDF8101,
                   .answers = {TDialogResult::Yes},
                   .questions = {kAskName},
                   .modified = true,
                   .saved = Cat({Tlv(0xDF8102, U16(30)), Tlv(0xDF8103, U8(5)), kCardsGroup}),
                   .terminal = Cat({Tlv(0xDF8101, {}), Tlv(0xDF8102, U16(30)), Tlv(0xDF8103, U8(5)),
                                    kCardsGroup})},
        TDeleteRow{.name = "LastItemOfAnOwnerCancelled",
                   .tag = 0xDF8122,
                   .answers = {TDialogResult::Cancel},
                   .result = "abort",
                   .questions = {kLastItem},
                   .saved = Cat({kTerminalGroup, kCardsGroup}),
                   .terminal = Cat({kTerminalGroup, kCardsGroup})},
        // The owner is hidden with it and goes to the terminal with its identity only.
        TDeleteRow{.name = "LastItemOfAnOwnerHidesIt",
                   .tag = 0xDF8122,
                   .answers = {TDialogResult::Ok},
                   .questions = {kLastItem},
                   .modified = true,
                   .saved = Cat({kTerminalGroup, Card(), Key(2, HexBytes("C3D4"))}),
                   .terminal = Cat({kTerminalGroup, Card(), Tlv(0xFF8120, Tlv(0xDF8121, U8(1))),
                                    Key(2, HexBytes("C3D4"))})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingCommands, DeletedOwnerIsHidden) {
    ui.AnswerMessage(TDialogResult::Ok);
    Focus(0xDF8122);
    // Taken before the delete and used after it, which works because the item is only disabled and
    // hidden and its node stays in the tree.
    TTreeNode* key = Find(0xFF8120);
    form.ItemDeleteActionExecute();
    EXPECT_TRUE(key->Disabled());
    EXPECT_FALSE(key->Visible());
    EXPECT_EQ(nullptr, Find(0xDF8122, 1)) << "the value of key 2 is the only one left";
}

TEST_F(EditingCommands, DeleteInDescriptionEditingRemovesTheNode) {
    // Loads a description as the edited document. Here a deleted node leaves the tree, unlike in a
    // parameter document, where it stays behind as a hidden one.
    form.LoadDocumentStream(TDocumentKind::Description,
                            std::span<const uint8_t>(TerminalDescription()), TMergeMode::Replace);
    // The rest has meaning only in this mode, so the test stops here if the load did not switch to
    // it.
    ASSERT_EQ(TDocumentMode::Description, form.DocumentMode);
    // A definition's name can go; its identifier is required by its owner.
    Focus(kTagIdentifier);
    // No answer has been queued yet: the refusal must come without a question.
    EXPECT_EQ(kRefused, Run([&] { form.ItemDeleteActionExecute(); }));
    // The first node with kTagMaxLength, a field that its owner does not require.
    TTreeNode* name = Find(kTagMaxLength);
    const size_t before = form.vstTagTree.TotalCount();
    ui.AnswerMessage(TDialogResult::Yes);
    form.vstTagTreeFocusChanged(name);
    form.ItemDeleteActionExecute();
    // The deleted field has no nodes of its own, so the count falls by exactly one. The node is
    // out of the tree now and its pointer must not be used again.
    EXPECT_EQ(before - 1, form.vstTagTree.TotalCount());
    EXPECT_TRUE(form.DocumentModified);
}

// ---- Edit ----

TEST_F(EditingCommands, EditStoresTheValueAndItsText) {
    // The bytes are stored in the OEM encoding, and the form has to turn them back into text for
    // valueText.
    editAnswers[0xDF8101] = Oem("Склад");
    Focus(0xDF8101);
    form.ItemEditActionExecute();
    EXPECT_EQ(std::vector<bool>{true}, edits);
    EXPECT_EQ("Склад", Find(0xDF8101)->Data()->valueText);
    EXPECT_TRUE(form.DocumentModified);
}

TEST_F(EditingCommands, CancelledEditChangesNothing) {
    // editAnswers has no entry for this tag, so the editor is shown and then cancelled.
    Focus(0xDF8101);
    form.ItemEditActionExecute();
    EXPECT_EQ(std::vector<bool>{true}, edits);
    EXPECT_EQ("Касса", Find(0xDF8101)->Data()->valueText);
    EXPECT_FALSE(form.DocumentModified);
}

TEST_F(EditingCommands, DisableEditOnlyShowsOutsideExpertMode) {
    // DF8103 carries DISABLE EDIT. The editor opens in both modes, but without expert mode it is
    // told that the value may not be changed; ExpertMode is all that differs between the two
    // calls.
    editAnswers[0xDF8103] = U8(9);
    Focus(0xDF8103);
    form.ItemEditActionExecute();
    form.ExpertMode = 1;
    form.ItemEditActionExecute();
    EXPECT_EQ((std::vector<bool>{false, true}), edits);
    EXPECT_EQ("9", Find(0xDF8103)->Data()->valueText);
}

TEST_F(EditingCommands, WarningEditAsksFirst) {
    editAnswers[0xDF8102] = U16(45);
    Focus(0xDF8102);
    ui.AnswerMessage(TDialogResult::Cancel);
    EXPECT_EQ("abort", Run([&] { form.ItemEditActionExecute(); }));
    // The question comes before the editor, so after Cancel no editor has been shown.
    EXPECT_TRUE(edits.empty());
    ui.AnswerMessage(TDialogResult::Ok);
    form.ItemEditActionExecute();
    // The answer is not remembered: the second edit of the same item asks again.
    EXPECT_EQ((std::vector<std::string>{kWarningEdit, kWarningEdit}), Messages());
    EXPECT_EQ("45", Find(0xDF8102)->Data()->valueText);
}

TEST_F(EditingCommands, CaptionFollowsTheEditedValue) {
    editAnswers[0xDF8113] = Oem("Мир");
    Focus(0xDF8113);
    form.ItemEditActionExecute();
    // The value edited is DF8113, but the caption checked is that of the FF8110 item, so an edit
    // has to refresh a node other than the one it was made on.
    EXPECT_EQ("Мир", Find(0xFF8110)->Data()->caption);
}

// ---- Add: the chooser's list ----

struct TChooserRow {
    const char* name;
    // The item to add under; its tag selects the node that is handed to InsertNewItem.
    uint32_t parentTag;  // 0: the root
    bool expert = false;
    bool deleteName = false;  // DF8101 deleted first
    std::vector<std::string> entries;
};

class ChooserList : public EditingCommands, public ::testing::WithParamInterface<TChooserRow> {};

TEST_P(ChooserList, Offers) {
    const TChooserRow& row = GetParam();
    // Deletes through the real command, which leaves a disabled node in the tree; taking the node
    // out directly would not test how a deleted item is counted.
    if (row.deleteName) {
        ui.AnswerMessage(TDialogResult::Yes);
        Focus(0xDF8101);
        form.ItemDeleteActionExecute();
        // Cleared so that the last check of the test speaks of the chooser alone and not of this
        // delete.
        form.DocumentModified = false;
    }
    // Set after the delete, which therefore runs outside expert mode in every row.
    form.ExpertMode = row.expert ? 1 : 0;
    std::vector<std::string> offered;
    // Notes what is on offer and returns false, which is Cancel, so no row creates an item.
    view.onChooseElement = [&](TAddItemForm& chooser) {
        EXPECT_EQ("Выберите элемент:", chooser.Caption);
        for (const TAddItemEntry& entry : chooser.Entries) {
            offered.push_back(entry.caption);
        }
        return false;
    };
    // Tag 0 stands for the tree's own root, the parent of the top-level groups, which Find does
    // not return.
    TTreeNode* parent = row.parentTag ? Find(row.parentTag) : form.vstTagTree.Root();
    const std::string result = Run([&] { form.InsertNewItem(parent); });
    EXPECT_EQ(row.entries, offered);
    // A chooser that is shown and cancelled ends in the silent abort. With nothing to offer the
    // command returns normally, which it could not do had the chooser been shown.
    EXPECT_EQ(row.entries.empty() ? "" : "abort", result);
    EXPECT_FALSE(form.DocumentModified);
}

// FF8101 already holds "Имя", DF8102 and DF8103, so "Порт" and "Модель" are left. "Завод" is
// DISABLE EDIT and joins them in expert mode. Both top-level groups exist, and so do both parts of
// key 1 (FF8120), which leaves those two lists empty.
INSTANTIATE_TEST_SUITE_P(
    EditingCommands, ChooserList,
    ::testing::Values(
        // DISABLE EDIT elements only in expert mode, unless they are required.
        TChooserRow{.name = "PrimitivesPresentAreNotOffered",
                    .parentTag = 0xFF8101,
                    .entries = {"Порт", "Модель"}},
        TChooserRow{.name = "ExpertModeOffersDisableEdit",
                    .parentTag = 0xFF8101,
                    .expert = true,
                    .entries = {"Порт", "Модель", "Завод"}},
        // Outside expert mode a deleted item does not count as present; in expert mode it does.
        TChooserRow{.name = "DeletedItemIsOfferedAgain",
                    .parentTag = 0xFF8101,
                    .deleteName = true,
                    .entries = {"Имя", "Порт", "Модель"}},
        TChooserRow{.name = "DeletedItemCountsInExpertMode",
                    .parentTag = 0xFF8101,
                    .expert = true,
                    .deleteName = true,
                    .entries = {"Порт", "Модель", "Завод"}},
        // Constructed MULTIPLE elements stay on offer while items of them exist.
        TChooserRow{.name = "MultipleConstructedStaysOffered",
                    .parentTag = 0xFF8102,
                    .entries = {"Карта", "Ключ", "Настройка"}},
        TChooserRow{.name = "TopLevelOffersTheGroupsNotThere", .parentTag = 0, .entries = {}},
        TChooserRow{.name = "NothingToAddShowsNothing", .parentTag = 0xFF8120, .entries = {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingCommands, AddUnderCreatesTheRequiredChildrenInOneGo) {
    view.onChooseElement = [](TAddItemForm& chooser) {
        chooser.FormCloseQuery(true, 0);  // "Карта"
        return true;
    };
    // An answer for each of the two required values, so neither editor is cancelled.
    editAnswers[0xDF8111] = U8(7);
    editAnswers[0xDF8112] = U8(8);
    Focus(0xFF8102);
    form.ItemNewChildActionExecute();
    // One editor for each required child and none for the optional DF8113, which the new card goes
    // without.
    EXPECT_EQ(2u, edits.size());
    // Instance 0 is the card that was loaded; the new one follows it.
    TTreeNode* card = Find(0xFF8110, 1);
    ASSERT_NE(nullptr, card);
    ASSERT_EQ(2u, card->ChildCount());
    EXPECT_EQ("7", card->Child(0)->Data()->valueText);
    EXPECT_EQ("8", card->Child(1)->Data()->valueText);
    // The focus ends on the last value entered, not on the card.
    EXPECT_EQ(card->Child(1), form.vstTagTree.FocusedNode());
    EXPECT_TRUE(form.DocumentModified);
    // The new card stands right behind the old one and before the keys: its place follows the
    // order of the elements in the description, not the time it was added.
    EXPECT_EQ(ToHex(Cat({kTerminalGroup, Card(),
                         Tlv(0xFF8110, Cat({Tlv(0xDF8111, U8(7)), Tlv(0xDF8112, U8(8))})),
                         Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))})),
              ToHex(SaveParameters()));
}

TEST_F(EditingCommands, CancelInARequiredPassRemovesTheWholeItem) {
    view.onChooseElement = [](TAddItemForm& chooser) {
        chooser.FormCloseQuery(true, 0);
        return true;
    };
    // DF8112 has no entry, so its editor returns false and the whole addition is taken back.
    editAnswers[0xDF8111] = U8(7);  // the second required value is cancelled
    Focus(0xFF8102);
    // Counts the entire tree, so a leftover card or a leftover DF8111 would both show.
    const size_t before = form.vstTagTree.TotalCount();
    EXPECT_EQ("abort", Run([&] { form.ItemNewChildActionExecute(); }));
    EXPECT_EQ(2u, edits.size());
    EXPECT_EQ(before, form.vstTagTree.TotalCount());
    EXPECT_EQ(nullptr, Find(0xFF8110, 1));
    // The value already stored for DF8111 must not leave the document marked as changed.
    EXPECT_FALSE(form.DocumentModified);
    // The first value was committed and focused before the item went: the focus is back on the
    // node the command started from.
    EXPECT_EQ(Find(0xFF8102, 0), form.vstTagTree.FocusedNode());
}

TEST_F(EditingCommands, AddBesideUsesTheFocusedNodesParent) {
    view.onChooseElement = [](TAddItemForm& chooser) {
        chooser.FormCloseQuery(true, 0);  // "Порт"
        return true;
    };
    editAnswers[0xDF8104] = U8(3);
    // The focused item is a primitive and cannot hold others, so the new one has to go under its
    // parent.
    Focus(0xDF8101);
    form.ItemNewActionExecute();
    TTreeNode* port = Find(0xDF8104);
    ASSERT_NE(nullptr, port);
    // The new item joins the focused one's group. DF8101 to DF8103 hold the places 0 to 2 there,
    // which makes 3 the place of DF8104.
    EXPECT_EQ(Find(0xFF8101), port->Parent());
    // The parameter tree keeps the description's order.
    EXPECT_EQ(3u, port->Index());
    EXPECT_EQ("3", port->Data()->valueText);
}

TEST_F(EditingCommands, ChooserRefusesOkWithoutAnEntry) {
    TAddItemForm chooser(form.Description, form);
    // The element pointer may be null here because only the selection is tested and no item is
    // created from the entry.
    chooser.Entries = {{"Порт", nullptr}};
    chooser.FormShow();
    EXPECT_EQ(-1, chooser.SelectedIndex);
    // The first argument is true for OK and false for Cancel, the second is the selected index. OK
    // needs an index of a real entry; Cancel with -1 passes and leaves the selection as it was.
    EXPECT_THROW(chooser.FormCloseQuery(true, -1), EPlainException);
    chooser.FormCloseQuery(false, -1);
    EXPECT_EQ(-1, chooser.SelectedIndex);
    // An accepted index is kept in SelectedIndex.
    chooser.FormCloseQuery(true, 0);
    EXPECT_EQ(0, chooser.SelectedIndex);
}

TEST_F(EditingCommands, ShortIdentifierCountsAsAbsent) {
    // An element whose identifier is shorter than four bytes is neither offered nor created.
    TTreeNode* group =
        form.FindDefinition(form.StructureTree, form.RootData.element, 0xFF8101, kTagDataElement);
    // The element for DF8104 inside the group FF8101 of the structure tree, not an item of the
    // document.
    TTreeNode* port = form.FindDefinition(form.StructureTree, group, 0xDF8104, kTagDataElement);
    ASSERT_NE(nullptr, port);
    // DF8104 is stored as the bytes 04 81 DF 00, so the cut takes off nothing but the zero byte.
    // The three that remain would still spell the tag, yet the identifier must count as absent.
    form.FindChildByTag(form.StructureTree, port, kTagIdentifier)->Data()->value->bytes.resize(3);
    TAddItemForm chooser(form.Description, form);
    // Calls the creation directly, past the list, to show that it refuses such an element by
    // itself.
    EXPECT_EQ("Не найдены данные описателя родительского элемента",
              Run([&] { chooser.CreateChildItem(port, Find(0xFF8101)); }));
    std::vector<std::string> offered;
    view.onChooseElement = [&](TAddItemForm& c) {
        for (const TAddItemEntry& entry : c.Entries) {
            offered.push_back(entry.caption);
        }
        return false;
    };
    // Expert mode offers the longest list, "Порт", "Модель" and "Завод", so it is plain that just
    // the damaged "Порт" is gone.
    form.ExpertMode = 1;
    // The callback cancels the chooser, so Run is here to absorb the silent abort; its result is
    // of no interest.
    Run([&] { form.InsertNewItem(Find(0xFF8101)); });
    EXPECT_EQ((std::vector<std::string>{"Модель", "Завод"}), offered);
}

// ---- Copy and paste ----

TEST_F(EditingCommands, CopyOfAGroupPutsItsItemsWithoutTheGroup) {
    Focus(0xFF8102);
    form.ClipCopyActionExecute();
    // The clipboard holds the same bytes as the group's part of a saved file.
    EXPECT_EQ(ToHex(kCardsGroup), ToHex(view.clipboard["TLV Data"]));
    // Pasted into another document, they join its group of the same tag.
    LoadParameters(Cat({Tlv(0xDF8101, Oem("Б")), Key(3, HexBytes("EE"))}));
    form.ClipPasteActionExecute();
    EXPECT_TRUE(form.DocumentModified);
    // The card has no equal here and goes before key 3, as cards come before keys in the
    // description. Keys 1 and 2 differ from key 3 in their number, so nothing is replaced, and
    // they line up behind it.
    EXPECT_EQ(ToHex(Cat({Tlv(0xDF8101, Oem("Б")), Card(), Key(3, HexBytes("EE")),
                         Key(1, HexBytes("A1B2")), Key(2, HexBytes("C3D4"))})),
              ToHex(SaveParameters()));
}

TEST_F(EditingCommands, PasteReplacesAnEqualItemAndIgnoresTrailingBytes) {
    // A whole key 1 with a new value, followed by a bare tag that has neither length nor data. The
    // whole item is taken and the rest is dropped without an error.
    view.clipboard["TLV Data"] = Cat({Key(1, HexBytes("FFFF")), HexBytes("FF8120")});
    Focus(0xDF8122);  // the value of key 1, inside the item the paste replaces
    form.ClipPasteActionExecute();
    // Key 1 is matched by its number although its value differs. The old item goes and the pasted
    // one is placed after key 2, which is why it is instance 1 in the focus check.
    EXPECT_EQ(
        ToHex(Cat({kTerminalGroup, Card(), Key(2, HexBytes("C3D4")), Key(1, HexBytes("FFFF"))})),
        ToHex(SaveParameters()));
    // The focus is on the item that took the replaced one's place.
    EXPECT_EQ(Find(0xFF8120, 1), form.vstTagTree.FocusedNode());
}

TEST_F(EditingCommands, PasteWithoutWholeItemsChangesNothing) {
    const TBytes before = SaveParameters();
    // The clipboard is still empty at this point, so this is the error for a missing format; the
    // next one is for data that cannot be used.
    EXPECT_EQ("В буфере обмена нет данных в формате \"TLV Data\"",
              Run([&] { form.ClipPasteActionExecute(); }));
    // After the tag DF8101 and the length byte FF just one byte is left, so there is no whole item
    // to paste.
    view.clipboard["TLV Data"] = HexBytes("DF8101FF00");
    // Position 0 means that the error begins with these words; the rest of its text is left open.
    EXPECT_EQ(0u, Run([&] { form.ClipPasteActionExecute(); }).find("Данные в буфере обмена"));
    EXPECT_FALSE(form.DocumentModified);
    EXPECT_EQ(ToHex(before), ToHex(SaveParameters()));
}

TEST_F(EditingCommands, CopyInSelectionModeTakesTheTickedItems) {
    form.FilterLoadActionExecute();
    // Only key 2 is ticked, and in this mode the ticks decide what is copied instead of the
    // focused node.
    form.vstTagTree.SetCheckState(Find(0xFF8120, 1), TCheckState::Checked);
    form.ClipCopyActionExecute();
    EXPECT_EQ(ToHex(Key(2, HexBytes("C3D4"))), ToHex(view.clipboard["TLV Data"]));
}

TEST_F(EditingCommands, CopyOfNothingAsksAndPutsNothing) {
    // Nothing is ticked after this, so the selection to copy is empty.
    form.FilterLoadActionExecute();
    ui.AnswerMessage(TDialogResult::Ok);
    form.ClipCopyActionExecute();
    // Tested with empty() because looking the format up with operator[] would itself create an
    // entry.
    EXPECT_TRUE(view.clipboard.empty());
    EXPECT_EQ(1u, Messages().size());
}

// ---- Drag and drop in description editing ----

class DragAndDrop : public EditingCommands {
  protected:
    // The base fixture has already loaded this description as the one that explains parameters.
    // Here the same bytes become the edited document, so that its elements are nodes of the
    // visible tree and can be dragged.
    DragAndDrop() {
        form.LoadDocumentStream(TDocumentKind::Description,
                                std::span<const uint8_t>(EditingDescription()),
                                TMergeMode::Replace);
        form.StructureLoaded = 1;
        // The element FF8102 with its card (FF8110), key and setting elements.
        TTreeNode* structure = Find(kTagDataStructure);
        // The children of the structure are taken by position: first the element for FF8101, then
        // the one for FF8102.
        terminal = structure->Child(0);
        cards = structure->Child(1);
        // Each element holds its identifier and flags before its nested elements.
        card = cards->Child(2);
        key = cards->Child(3);
        // The first two tag definitions, which share a parent and serve as the plain sibling case.
        tagA = Find(kTagElementDefinition, 0);
        tagB = Find(kTagElementDefinition, 1);
    }
    // Plays one whole drag without the drop: focus, start, hover, end. The start takes the focused
    // node as the source, so the focus has to be set first. A node that may not be dragged at all
    // counts as refused.
    bool Over(TTreeNode* source, TTreeNode* target, TDropMode mode) {
        form.vstTagTreeFocusChanged(source);
        if (!form.vstTagTreeStartDrag()) {
            return false;
        }
        const bool accepted = form.vstTagTreeDragOver(true, target, mode);
        // Ends the drag whatever the answer was, so that no source is left over for the next row.
        form.vstTagTreeEndDrag();
        return accepted;
    }
    TTreeNode* terminal;
    TTreeNode* cards;
    TTreeNode* card;
    TTreeNode* key;
    TTreeNode* tagA;
    TTreeNode* tagB;
};

TEST_F(DragAndDrop, CanDrop) {
    // Guards the positions used in the fixture: were the order of the fields to change, card would
    // be a field and the rows below would test something else.
    ASSERT_EQ(kTagDataElement, NodeTag(card));
    struct TRow {
        const char* name;
        TTreeNode* source;
        TTreeNode* target;
        TDropMode mode;
        bool accepted;
    };
    // A node may not go into or beside anything within itself, since it would become its own
    // descendant. Otherwise the target's place decides: beside terminal->Child(2), a nested
    // element, is allowed for another element, but beside terminal->Child(1), one of the fields
    // before it, is not.
    const TRow rows[] = {
        {"self", card, card, TDropMode::Above, false},
        {"own subtree", cards, card, TDropMode::OnNode, false},
        {"own subtree beside", cards, card, TDropMode::Below, false},
        {"on a primitive", tagA, tagB->FirstChild(), TDropMode::OnNode, false},
        {"beside a child of a sibling", tagA, tagB->FirstChild(), TDropMode::Above, false},
        {"same parent above", tagA, tagB, TDropMode::Above, true},
        {"same parent on", tagA, tagB, TDropMode::OnNode, true},
        {"structure elements of other parents", card, terminal, TDropMode::OnNode, true},
        {"structure element beside another's child", key, terminal->Child(2), TDropMode::Below,
         true},
        {"beside another owner's field", key, terminal->Child(1), TDropMode::Below, false},
        {"level 0", Find(kTagDescriptionRoot), tagA, TDropMode::Above, false},
        {"nowhere", tagA, tagB, TDropMode::Nowhere, false},
    };
    for (const TRow& row : rows) {
        EXPECT_EQ(row.accepted, Over(row.source, row.target, row.mode)) << row.name;
    }
    // The same pair was accepted above, so the refusal can only come from Busy.
    form.Busy = 1;
    EXPECT_FALSE(Over(tagA, tagB, TDropMode::Above)) << "busy";
    form.Busy = 0;
    form.vstTagTreeFocusChanged(tagA);
    // False as the first argument says that the drag did not begin in this tree; no drag is
    // started here either.
    EXPECT_FALSE(form.vstTagTreeDragOver(false, tagB, TDropMode::Above)) << "from elsewhere";
}

TEST_F(DragAndDrop, DropMovesAndRefusalChangesNothing) {
    form.vstTagTreeFocusChanged(key);
    ASSERT_TRUE(form.vstTagTreeStartDrag());
    // The target is a field of the dragged element itself. The refused drop does not end the drag,
    // so the good drop below goes on from the same start.
    EXPECT_FALSE(form.vstTagTreeDragDrop(key->FirstChild(), TDropMode::OnNode));
    EXPECT_FALSE(form.DocumentModified);
    ASSERT_TRUE(form.vstTagTreeDragDrop(card, TDropMode::Above));
    form.vstTagTreeEndDrag();
    EXPECT_EQ(nullptr, form.DragSource);
    EXPECT_TRUE(form.DocumentModified);
    // The two siblings have changed places: key was at 3 and is now at 2. It is still the same
    // node, moved and not copied, so pointers to it stay valid.
    EXPECT_EQ(key, cards->Child(2));
    EXPECT_EQ(card, cards->Child(3));
}

TEST_F(EditingCommands, NoDragInParameterEditing) {
    // A constructed item in a parameter document, whose order comes from the description; the
    // start must refuse it and leave no source behind.
    Focus(0xFF8110);
    EXPECT_FALSE(form.vstTagTreeStartDrag());
    EXPECT_EQ(nullptr, form.DragSource);
}

// ---- The value editor's hooks in description editing ----

TEST_F(DragAndDrop, IdentifierIsChosenAmongTheTagDefinitions) {
    // The identifier field of the card's element in the edited tree, not in the structure tree
    // that the form uses for parameters.
    TTreeNode* id = form.FindChildByTag(&form.vstTagTree, card, kTagIdentifier);
    ASSERT_NE(nullptr, id);
    // The second argument is the owner's record, the third allows the change.
    form.EditForm.SetItem(id->Data()->value.get(), card->Data()->value.get(), true);
    EXPECT_EQ(kFormatHex, form.EditForm.Settings.Format);
    EXPECT_EQ(kEditVariant, form.EditForm.Settings.EditMode);
    EXPECT_EQ(4, form.EditForm.Settings.ElementLength);
    // The text joins the stored identifier in hex with the name from the tag definition it refers
    // to, so the lookup among the definitions has to succeed.
    EXPECT_EQ("FF8110. Карта", form.EditForm.DisplayText);
}

}  // namespace
