/*
 * Pins down which editor actions are enabled for a given state of the form. Rows take an empty
 * snapshot or change a few fields of one base snapshot, then pass it through ComputeActionStates;
 * the result is compared as text with the complete expected set, so an action enabled by mistake
 * fails a row just as a missing one does. The tests after the table cover flags that forbid
 * deletion, the edit caption and hint, and the static action table.
 */
#include "editor/form/action_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/tlv_defs.h"

namespace {

using A = TActionId;

std::set<A> EnabledOf(const TActionStates& states) {
    std::set<A> out;
    for (const TActionInfo& info : kActions) {
        if (states.Enabled(info.id)) {
            out.insert(info.id);
        }
    }
    return out;
}

// Turns a set into text so that a failure prints action names where the bare set would show
// numbers. Equal sets give equal strings because both are walked in enum order.
std::string Names(const std::set<A>& ids) {
    std::string out;
    for (A id : ids) {
        out += std::string(ActionInfo(id).name) + " ";
    }
    return out;
}

// A parameter document with data and a focused plain item on the second level.
TActionSnapshot Parameters() {
    // Fields not assigned here keep the defaults of TActionSnapshot, and the rows built on this
    // base inherit them, so a changed default or assignment can shift many expected sets at once.
    TActionSnapshot s;
    s.documentMode = TDocumentMode::Parameters;
    s.hasData = true;
    s.resource = true;
    s.tlvFormat = s.tliFormat = true;
    s.focused = s.focusedHasRecord = true;
    // A primitive tag: bit 0x20 of the first byte is clear in DF (1101 1111). Rows that need a
    // constructed item use a tag starting with FF (1111 1111), where that bit is set.
    s.tag = 0xDF8101;
    s.focusedIsTop = true;
    return s;
}

// One case of the table. The name becomes part of the test name, so it must be unique and made of
// letters, digits or underscores; enabled is the whole expected set, not a difference from another
// row.
struct TRuleRow {
    const char* name;
    TActionSnapshot state;
    std::set<A> enabled;
};

// Works on its own copy, so rows cannot affect each other. The change is a plain function pointer,
// which means the lambdas in the table must not capture anything.
TActionSnapshot With(TActionSnapshot s, void (*change)(TActionSnapshot&)) {
    change(s);
    return s;
}

// Enabled even with no document open, but not unconditionally: while the form is busy only Exit
// and ShowTags of this set remain, so the busy rows spell out their sets without it.
const std::set<A> kAlways = {A::FileOpen, A::LoadFromTerm, A::KeyEnter,
                             A::SerNum,   A::Exit,         A::ShowTags};

std::set<A> Plus(std::set<A> base, std::initializer_list<A> more) {
    base.insert(more);
    return base;
}

class ActionRules : public ::testing::TestWithParam<TRuleRow> {};

TEST_P(ActionRules, EnabledActions) {
    const TRuleRow& row = GetParam();
    const std::set<A> got = EnabledOf(ComputeActionStates(row.state));
    EXPECT_EQ(Names(row.enabled), Names(got));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ActionRules,
    ::testing::Values(
        TRuleRow{"NoDocument", TActionSnapshot{}, kAlways},
        TRuleRow{"BusyLeavesOnlyExitAndTags",
                 With(Parameters(), [](TActionSnapshot& s) { s.busy = true; }),
                 {A::Exit, A::ShowTags}},
        TRuleRow{"BusyInExpertModeToo",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.busy = true;
                          s.expertMode = true;
                      }),
                 {A::Exit, A::ShowTags}},
        TRuleRow{"EmptyParameterDocument",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          // Saving, appending and filter loading drop out without data, as do the
                          // actions on a focused item. ItemNew stays although nothing is focused,
                          // so a first item can be created.
                          s.hasData = false;
                          s.focused = s.focusedHasRecord = false;
                      }),
                 Plus(kAlways, {A::FileNew, A::ViewLog, A::ItemNew})},
        TRuleRow{"ParameterItemOnSecondLevel", Parameters(),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ItemDelete, A::ItemNew,
                                A::ItemEdit, A::ItemLoad})},
        TRuleRow{
            "DeepNodeDisablesLoadAndCopy",
            With(Parameters(), [](TActionSnapshot& s) { s.focusedIsTop = false; }),
            Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                           A::FilterLoad, A::ViewLog, A::ItemDelete, A::ItemNew, A::ItemEdit})},
        TRuleRow{"SelectionModeCopiesDeepNodes",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          // Read with the row above: a deep node loses both ClipCopy and ItemLoad,
                          // and selection mode gives back only ClipCopy.
                          s.focusedIsTop = false;
                          s.selectionMode = true;
                      }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ItemDelete, A::ItemNew,
                                A::ItemEdit})},
        TRuleRow{"NoResourceNoLog",
                 With(Parameters(), [](TActionSnapshot& s) { s.resource = false; }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ClipCopy, A::ItemDelete, A::ItemNew, A::ItemEdit,
                                A::ItemLoad})},
        TRuleRow{"PasteNeedsTheFormatOnTheClipboard",
                 With(Parameters(), [](TActionSnapshot& s) { s.tlvOnClipboard = true; }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ClipPaste, A::ItemDelete,
                                A::ItemNew, A::ItemEdit, A::ItemLoad})},
        TRuleRow{"TliOnClipboardPastesOnlyDescriptions",
                 With(Parameters(), [](TActionSnapshot& s) { s.tliOnClipboard = true; }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ItemDelete, A::ItemNew,
                                A::ItemEdit, A::ItemLoad})},
        TRuleRow{"UnregisteredFormatNoCopy",
                 With(Parameters(), [](TActionSnapshot& s) { s.tlvFormat = false; }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ItemDelete, A::ItemNew, A::ItemEdit,
                                A::ItemLoad})},
        TRuleRow{"DescriptionWithoutExpertMode",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          // Outside expert mode a description offers no save, new, edit or delete.
                          // The TLI clipboard flag enables ClipPaste here, while it had no effect
                          // on a parameter document.
                          s.documentMode = TDocumentMode::Description;
                          s.tliOnClipboard = true;
                      }),
                 Plus(kAlways, {A::FileLoad, A::ViewLog, A::ClipCopy, A::ClipPaste})},
        TRuleRow{"DescriptionInExpertMode",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.documentMode = TDocumentMode::Description;
                          // Expert mode opens saving and item editing. ItemNew also depends on the
                          // parent, as the next row shows; FileNew stays off for a description in
                          // either mode.
                          s.expertMode = true;
                          s.parentHasRecord = true;
                      }),
                 Plus(kAlways, {A::FileSave, A::FileSaveAs, A::FileLoad, A::ViewLog, A::ClipCopy,
                                A::ItemDelete, A::ItemNew, A::ItemEdit})},
        TRuleRow{"DescriptionItemUnderDisableEditParent",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.documentMode = TDocumentMode::Description;
                          s.expertMode = true;
                          s.parentHasRecord = true;
                          // Only ItemNew drops out compared with the row above: a sibling would be
                          // a new child of the locked parent, whereas the existing item may still
                          // be edited and deleted.
                          s.parentFlags = kFlagDisableEdit;
                      }),
                 Plus(kAlways, {A::FileSave, A::FileSaveAs, A::FileLoad, A::ViewLog, A::ClipCopy,
                                A::ItemDelete, A::ItemEdit})},
        TRuleRow{"DescriptionContainersStay",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.documentMode = TDocumentMode::Description;
                          s.expertMode = true;
                          s.parentHasRecord = true;
                          // FF8002 is a container directly under the description root. It can take
                          // a child, but cannot be deleted or edited, nor get a sibling.
                          s.tag = 0xFF8002;
                      }),
                 Plus(kAlways, {A::FileSave, A::FileSaveAs, A::FileLoad, A::ViewLog, A::ClipCopy,
                                A::ItemNewChild})},
        TRuleRow{"DescriptionRootTakesNoChild",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.documentMode = TDocumentMode::Description;
                          s.expertMode = true;
                          s.tag = 0xFF8001;
                      }),
                 Plus(kAlways, {A::FileSave, A::FileSaveAs, A::FileLoad, A::ViewLog, A::ClipCopy})},
        TRuleRow{"StructurePageActiveNoItemActions",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.expertMode = true;
                          s.dataPageActive = false;
                      }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy})},
        TRuleRow{"DisableEditLocksDeleteAndChild",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          // A constructed tag, so ItemEdit is off because of the tag and not the
                          // flag. The flag itself takes away ItemDelete and ItemNewChild, as the
                          // next row shows by getting them back.
                          s.tag = 0xFF8120;
                          s.flags = kFlagDisableEdit;
                      }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ItemNew, A::ItemLoad})},
        TRuleRow{"DisableEditInExpertMode",
                 With(Parameters(),
                      [](TActionSnapshot& s) {
                          s.tag = 0xFF8120;
                          s.flags = kFlagDisableEdit;
                          // The flag is a lock that expert mode opens: ItemDelete and ItemNewChild
                          // return, and the rest of the set equals the row above.
                          s.expertMode = true;
                      }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ItemDelete, A::ItemNew,
                                A::ItemNewChild, A::ItemLoad})},
        TRuleRow{"DisabledNodeOnlyNew",
                 With(Parameters(), [](TActionSnapshot& s) { s.focusedDisabled = true; }),
                 Plus(kAlways, {A::FileAppend, A::FileSave, A::FileSaveAs, A::FileNew, A::FileLoad,
                                A::FilterLoad, A::ViewLog, A::ClipCopy, A::ItemNew})}),
    [](const ::testing::TestParamInfo<TRuleRow>& info) { return std::string(info.param.name); });

// Flags that make an item undeletable, even in expert mode.
class UndeletableFlag : public ::testing::TestWithParam<uint16_t> {};

TEST_P(UndeletableFlag, RefusesDelete) {
    TActionSnapshot s = Parameters();
    s.flags = GetParam();
    // Expert mode is on because it lifts the delete lock of kFlagDisableEdit; the flags tested
    // here must hold even then.
    s.expertMode = true;
    EXPECT_FALSE(ComputeActionStates(s).Enabled(A::ItemDelete));
    // The same snapshot without the flag allows deletion, which proves that the refusal came from
    // the flag.
    s.flags = 0;
    EXPECT_TRUE(ComputeActionStates(s).Enabled(A::ItemDelete));
}

INSTANTIATE_TEST_SUITE_P(Flags, UndeletableFlag,
                         ::testing::Values(kFlagIdentity, kFlagCaption, kFlagRequired,
                                           kFlagIdentityPart));

// For a plain item kFlagDisableEdit does not switch ItemEdit off; it turns the action into a
// viewer with its own caption and hint.
TEST(ActionRulesEdit, CaptionFollowsDisableEdit) {
    TActionSnapshot s = Parameters();
    TActionStates states = ComputeActionStates(s);
    EXPECT_EQ("Изменить", states.editCaption);
    EXPECT_EQ("Изменить текущий элемент", states.editHint);
    s.flags = kFlagDisableEdit;
    for (bool expert : {false, true}) {
        s.expertMode = expert;
        states = ComputeActionStates(s);
        EXPECT_TRUE(states.Enabled(A::ItemEdit));
        EXPECT_EQ("Просмотр", states.editCaption);
        EXPECT_EQ("Просмотр значения текущего элемента", states.editHint);
    }
    // A constructed item has no value to edit: no caption change either.
    s.tag = 0xFF8110;
    // The flag and expert mode from the loop's last pass are still set, so the constructed tag
    // alone accounts for the disabled action and the empty caption.
    states = ComputeActionStates(s);
    EXPECT_FALSE(states.Enabled(A::ItemEdit));
    EXPECT_EQ("", states.editCaption);
}

TEST(ActionList, CaptionsHintsAndShortcuts) {
    ASSERT_EQ(20u, kActions.size());
    for (size_t i = 0; i < kActions.size(); ++i) {
        // The position of an entry must equal the numeric value of its id: entry 3 holds the
        // action whose value is 3. An entry out of enum order is reported by name.
        EXPECT_EQ(i, static_cast<size_t>(kActions[i].id)) << kActions[i].name;
    }
    EXPECT_STREQ("Alt+В", ActionInfo(A::FilterLoad).shortcut2);
    EXPECT_STREQ("Alt+Т", ActionInfo(A::ShowTags).shortcut2);
    // The second shortcuts are Cyrillic letters, not the Latin ones of the first.
    EXPECT_STRNE(ActionInfo(A::FilterLoad).shortcut, ActionInfo(A::FilterLoad).shortcut2);
    // An absent shortcut or hint is an empty string and must not be null, because EXPECT_STREQ
    // treats the two as different.
    EXPECT_STREQ("", ActionInfo(A::Exit).shortcut);
    EXPECT_STREQ("", ActionInfo(A::SerNum).hint);
    EXPECT_FALSE(ActionInfo(A::Exit).updated);
    EXPECT_FALSE(ActionInfo(A::ShowTags).updated);
    EXPECT_STREQ("Shift+Ins", ActionInfo(A::ItemNewChild).shortcut);
    EXPECT_STREQ("Ctrl+F6", ActionInfo(A::LoadFromTerm).shortcut);
}

}  // namespace
