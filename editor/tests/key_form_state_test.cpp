// The key dialog's state rules without a window: the choices each key type and length leave
// open, the steps that empty the components (and those that keep them), what a changed
// component shows, when the serial-number check runs first and when the key can be loaded.
#include "editor/key_form_state.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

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

TEST(KeyFormState, EachKeyTypeAndLength) {
    struct Row {
        const char* name;
        std::function<TKeyFormStep(TKeyFormState&)> step;
        int type;
        int length;
        int componentLength;
        bool lengthChoice;
        bool serialRow;
    };
    const Row rows[] = {
        {"a shown dialog", [](TKeyFormState& s) { return s.Show(); }, kKeyTypeKlk, 1, 32, false,
         true},
        {"PIN", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypePin); }, kKeyTypePin, 1, 32,
         true, false},
        {"single length", [](TKeyFormState& s) { return s.SelectLength(0); }, kKeyTypePin, 0, 16,
         true, false},
        {"MAC keeps the length", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypeMac); },
         kKeyTypeMac, 0, 16, true, false},
        {"KLK is double length", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypeKlk); },
         kKeyTypeKlk, 1, 32, false, true},
        {"PIN again", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypePin); }, kKeyTypePin,
         1, 32, true, false},
        {"single again", [](TKeyFormState& s) { return s.SelectLength(0); }, kKeyTypePin, 0, 16,
         true, false},
        {"Новый ключ", [](TKeyFormState& s) { return s.Reset(true); }, kKeyTypeKlk, 1, 32, false,
         true},
        {"MAC", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypeMac); }, kKeyTypeMac, 1, 32,
         true, false},
        {"started again as it is", [](TKeyFormState& s) { return s.Reset(false); }, kKeyTypeMac,
         1, 32, true, false},
    };
    TKeyFormState state;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.step(state);
        EXPECT_EQ(row.type, state.KeyType());
        EXPECT_EQ(row.length, state.LengthChoice());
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
        std::function<TKeyFormStep(TKeyFormState&)> step;
        bool emptied;
        TKeyFormStep asks;
    };
    const auto kept = [](TKeyFormState&) { return TKeyFormStep{}; };
    const Row rows[] = {
        {"nothing after a load", kept, false, {}},
        {"leaving another component",
         [](TKeyFormState& s) {
             s.LeaveComponent(2);
             return TKeyFormStep{};
         },
         false, {}},
        {"show", [](TKeyFormState& s) { return s.Show(); }, true,
         {.versionEmptied = true, .keyStarted = true}},
        {"Новый ключ", [](TKeyFormState& s) { return s.Reset(true); }, true, {.keyStarted = true}},
        {"key type", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypeMac); }, true,
         {.keyStarted = true}},
        {"the same key type", [](TKeyFormState& s) { return s.SelectKeyType(kKeyTypePin); }, true,
         {.keyStarted = true}},
        {"length", [](TKeyFormState& s) { return s.SelectLength(0); }, true, {.keyStarted = true}},
        {"closing",
         [](TKeyFormState& s) {
             s.EmptyComponents();
             return TKeyFormStep{};
         },
         true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKeyFormState state;
        state.SelectKeyType(kKeyTypePin);
        FillComponents(state);
        ASSERT_TRUE(state.LoadEnabled());
        const TKeyFormStep step = row.step(state);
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
        int lengthChoice;
        std::vector<std::string> texts;  // typed one after the other
        bool leftBefore;                 // the focus left it before the last text
        size_t length;
        std::string checkValue;
        bool masked;
        bool cut;
    };
    const Row rows[] = {
        {"one digit", 1, {"1"}, false, 1, "", false, false},
        {"complete", 1, {kDouble1}, false, 32, "08D7", false, false},
        {"single length", 0, {kSingle1}, false, 16, "D5D4", false, false},
        {"equal halves give the single value", 1, {std::string(kSingle1) + kSingle1}, false, 32,
         "D5D4", false, false},
        {"a shorter one keeps its value", 1, {kDouble1, std::string(kDouble1, 31)}, false, 31,
         "08D7", false, false},
        {"another complete one", 1, {kDouble1, kDouble2}, false, 32, "FB09", false, false},
        {"emptied: no value", 1, {kDouble1, ""}, false, 0, "", false, false},
        {"cut at a wrong character", 1, {"12G"}, false, 2, "", false, true},
        {"cut, the value kept", 1, {kDouble1, std::string(kDouble1) + "G"}, false, 32, "08D7",
         false, true},
        {"a left one stays masked", 1, {"12", "123"}, true, 3, "", true, false},
        {"an emptied one loses its masking", 1, {"12", ""}, true, 0, "", false, false},
        // The cut changes nothing more, its masking neither.
        {"cut to nothing, still masked", 1, {"1", "G"}, true, 0, "", true, true},
        {"lower case is no hexadecimal digit", 1, {"ab"}, false, 0, "", false, true},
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
