// The key dialog's state rules without a window: the choices each key type and length leave
// open, the steps that empty the components (and those that keep them), what a changed
// component shows, when the serial-number check runs first and when the key can be loaded.
#include "editor/form/key_form_state.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "terminal/key_block.h"

namespace {

constexpr char kDouble1[] = "0123456789ABCDEFFEDCBA9876543210";  // check value 08D7
constexpr char kDouble2[] = "00112233445566778899AABBCCDDEEFF";  // FB09
constexpr char kSingle1[] = "0123456789ABCDEF";                  // D5D4

// Three complete components of the state's length, the first one left (masked).
void FillComponents(TKeyFormState& state) {
    const std::string text = state.ComponentLength() == 16 ? kSingle1 : kDouble1;
    for (int i = 0; i < kKeyComponentCount; ++i) {
        state.EditComponent(i, text);
    }
    state.LeaveComponent(0);
}

bool ComponentsEmpty(const TKeyFormState& state) {
    for (int i = 0; i < kKeyComponentCount; ++i) {
        const TKeyComponentState& c = state.Component(i);
        if (c.length != 0 || !c.checkValue.empty() || c.masked) {
            return false;
        }
    }
    return true;
}

// The user's gestures on the dialog.
enum class TGesture { Show, NewKey, StartAgain, Pin, Mac, Klk, Single, Double, LeaveThird, Close };

TKeyFormStep Do(TKeyFormState& state, TGesture gesture) {
    switch (gesture) {
        case TGesture::Show:
            return state.Show();
        case TGesture::NewKey:
            return state.Reset(true);
        case TGesture::StartAgain:
            return state.Reset(false);
        case TGesture::Pin:
            return state.SelectKeyType(kKeyTypePin);
        case TGesture::Mac:
            return state.SelectKeyType(kKeyTypeMac);
        case TGesture::Klk:
            return state.SelectKeyType(kKeyTypeKlk);
        case TGesture::Single:
            return state.SelectLength(0);
        case TGesture::Double:
            return state.SelectLength(1);
        case TGesture::LeaveThird:
            state.LeaveComponent(2);
            return {};
        case TGesture::Close:
            state.EmptyComponents();
            return {};
    }
    return {};
}

TEST(KeyFormState, EachKeyTypeAndLength) {
    struct Row {
        const char* name;
        TGesture gesture;
        int type;
        int componentLength;
        bool lengthChoice;
        bool serialRow;
    };
    // One after the other, on one dialog.
    const Row rows[] = {
        {"a shown dialog", TGesture::Show, kKeyTypeKlk, 32, false, true},
        {"PIN", TGesture::Pin, kKeyTypePin, 32, true, false},
        {"single length", TGesture::Single, kKeyTypePin, 16, true, false},
        {"MAC keeps the length", TGesture::Mac, kKeyTypeMac, 16, true, false},
        {"KLK is double length", TGesture::Klk, kKeyTypeKlk, 32, false, true},
        {"PIN again", TGesture::Pin, kKeyTypePin, 32, true, false},
        {"single again", TGesture::Single, kKeyTypePin, 16, true, false},
        {"Новый ключ", TGesture::NewKey, kKeyTypeKlk, 32, false, true},
        {"MAC", TGesture::Mac, kKeyTypeMac, 32, true, false},
        {"started again as it is", TGesture::StartAgain, kKeyTypeMac, 32, true, false},
    };
    TKeyFormState state;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Do(state, row.gesture);
        EXPECT_EQ(row.type, state.KeyType());
        EXPECT_EQ(row.componentLength == 32 ? 1 : 0, state.LengthChoice());
        EXPECT_EQ(row.componentLength, state.ComponentLength());
        EXPECT_EQ(row.lengthChoice, state.LengthChoiceEnabled());
        EXPECT_EQ(row.serialRow, state.SerialRowShown());
        EXPECT_FALSE(state.LoadEnabled());
    }
}

// The same key goes into the next device without retyping: only a new key, another type or
// length, closing and a failed serial-number check empty the components.
TEST(KeyFormState, WhichStepsEmptyTheComponents) {
    struct Row {
        const char* name;
        std::optional<TGesture> gesture;  // none: a load, which changes nothing
        bool emptied;
        TKeyFormStep asks;
    };
    const Row rows[] = {
        {"a load", std::nullopt, false, {}},
        {"leaving another component", TGesture::LeaveThird, false, {}},
        {"show", TGesture::Show, true, {.versionEmptied = true, .keyStarted = true}},
        {"Новый ключ", TGesture::NewKey, true, {.keyStarted = true}},
        {"key type", TGesture::Mac, true, {.keyStarted = true}},
        {"the same key type", TGesture::Pin, true, {.keyStarted = true}},
        {"length", TGesture::Single, true, {.keyStarted = true}},
        {"closing", TGesture::Close, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKeyFormState state;
        state.SelectKeyType(kKeyTypePin);
        FillComponents(state);
        ASSERT_TRUE(state.LoadEnabled());
        const TKeyFormStep step = row.gesture ? Do(state, *row.gesture) : TKeyFormStep{};
        EXPECT_EQ(row.emptied, ComponentsEmpty(state));
        EXPECT_EQ(!row.emptied, state.LoadEnabled());
        EXPECT_EQ(row.asks.versionEmptied, step.versionEmptied);
        EXPECT_EQ(row.asks.keyStarted, step.keyStarted);
        EXPECT_FALSE(step.componentCut);
    }
}

TEST(KeyFormState, AFailedSerialNumberCheckEmptiesOnlyItsComponent) {
    TKeyFormState state;
    state.EditComponent(0, kDouble1);
    state.LeaveComponent(0);
    state.EditComponent(1, "A");
    state.EmptyComponent(1);
    EXPECT_EQ(0u, state.Component(1).length);
    EXPECT_EQ(32u, state.Component(0).length);
    EXPECT_EQ("08D7", state.Component(0).checkValue);
    EXPECT_TRUE(state.Component(0).masked);
}

TEST(KeyFormState, WhatAChangedComponentShows) {
    struct Row {
        const char* name;
        int lengthChoice = 1;
        std::vector<std::string> texts;  // typed one after the other
        bool leftBefore = false;         // the focus left it before the last text
        size_t length;
        std::string checkValue = "";
        bool masked = false;
        bool cut = false;
    };
    const std::string d1 = kDouble1;
    const Row rows[] = {
        {.name = "one digit", .texts = {"1"}, .length = 1},
        {.name = "complete", .texts = {d1}, .length = 32, .checkValue = "08D7"},
        {.name = "single length",
         .lengthChoice = 0,
         .texts = {kSingle1},
         .length = 16,
         .checkValue = "D5D4"},
        {.name = "equal halves give the single value",
         .texts = {std::string(kSingle1) + kSingle1},
         .length = 32,
         .checkValue = "D5D4"},
        {.name = "a shorter one keeps its value",
         .texts = {d1, d1.substr(0, 31)},
         .length = 31,
         .checkValue = "08D7"},
        {.name = "another complete one",
         .texts = {d1, kDouble2},
         .length = 32,
         .checkValue = "FB09"},
        {.name = "emptied: no value", .texts = {d1, ""}, .length = 0},
        {.name = "cut at a wrong character", .texts = {"12G"}, .length = 2, .cut = true},
        {.name = "cut, the value kept",
         .texts = {d1, d1 + "G"},
         .length = 32,
         .checkValue = "08D7",
         .cut = true},
        {.name = "a left one stays masked",
         .texts = {"12", "123"},
         .leftBefore = true,
         .length = 3,
         .masked = true},
        {.name = "an emptied one loses its masking",
         .texts = {"12", ""},
         .leftBefore = true,
         .length = 0},
        // The cut changes nothing more, its masking neither.
        {.name = "cut to nothing, still masked",
         .texts = {"1", "G"},
         .leftBefore = true,
         .length = 0,
         .masked = true,
         .cut = true},
        {.name = "lower case is no hexadecimal digit", .texts = {"ab"}, .length = 0, .cut = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKeyFormState state;
        state.SelectLength(row.lengthChoice);
        TKeyFormStep step;
        for (size_t i = 0; i < row.texts.size(); ++i) {
            if (row.leftBefore && i + 1 == row.texts.size()) {
                state.LeaveComponent(1);
            }
            step = state.EditComponent(1, row.texts[i]);
        }
        const TKeyComponentState& c = state.Component(1);
        EXPECT_EQ(row.length, c.length);
        EXPECT_EQ(row.checkValue, c.checkValue);
        EXPECT_EQ(row.masked, c.masked);
        EXPECT_EQ(row.cut, step.componentCut);
        EXPECT_FALSE(step.keyStarted);
        EXPECT_EQ(0u, state.Component(0).length);
    }
}

TEST(KeyFormState, LeavingAnEmptyComponentMasksNothing) {
    TKeyFormState state;
    state.LeaveComponent(0);
    EXPECT_FALSE(state.Component(0).masked);
}

TEST(KeyFormState, TheSerialNumberIsCheckedBeforeTheFirstCharacterOfAKey) {
    struct Row {
        const char* name;
        std::array<const char*, 3> before;
        int index;
        size_t length;
        bool checks;
    };
    const Row rows[] = {
        {"the first character", {"", "", ""}, 0, 1, true},
        {"into the third", {"", "", ""}, 2, 1, true},
        {"a second character", {"1", "", ""}, 0, 2, false},
        {"the first one again, others empty", {"12", "", ""}, 0, 1, true},
        {"another component holds one", {"", "1", ""}, 0, 1, false},
        {"pasted at once", {"", "", ""}, 1, 32, false},
        {"emptied", {"1", "", ""}, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKeyFormState state;
        for (int i = 0; i < kKeyComponentCount; ++i) {
            state.EditComponent(i, row.before[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(row.checks, state.ChecksSerialFirst(row.index, row.length));
    }
}

TEST(KeyFormState, LoadNeedsThreeCompleteComponents) {
    struct Row {
        const char* name;
        int lengthChoice;
        std::array<std::string, 3> texts;
        bool load;
    };
    const std::string d = kDouble1;
    const std::string s = kSingle1;
    const Row rows[] = {
        {"three double", 1, {d, d, d}, true},
        {"three single", 0, {s, s, s}, true},
        {"one short", 1, {d, d, d.substr(0, 31)}, false},
        {"one empty", 1, {d, "", d}, false},
        {"single components for a double key", 1, {s, s, s}, false},
        {"cut before a wrong character", 1, {d, d, d.substr(0, 31) + "G"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKeyFormState state;
        state.SelectKeyType(kKeyTypeMac);
        state.SelectLength(row.lengthChoice);
        for (int i = 0; i < kKeyComponentCount; ++i) {
            state.EditComponent(i, row.texts[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(row.load, state.LoadEnabled());
    }
}

}  // namespace
