// The main window's action list and the one rule that decides which actions are enabled. The
// rule reads a snapshot of the window's state, so it is the same with or without a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/model/document_codes.h"

enum class TActionId {
    FileOpen,
    FileAppend,
    FileSave,
    FileSaveAs,
    FileLoad,
    FilterLoad,
    KeyEnter,
    FileNew,
    ItemDelete,
    ItemNew,
    ItemNewChild,
    ItemEdit,
    ItemLoad,
    Exit,
    SerNum,
    LoadFromTerm,
    ViewLog,
    ClipCopy,
    ClipPaste,
    ShowTags,
};
constexpr size_t kActionCount = static_cast<size_t>(TActionId::ShowTags) + 1;

struct TActionInfo {
    TActionId id;
    const char* name;
    const char* category;
    const char* caption;
    const char* hint;       // "" when the action has none
    const char* shortcut;   // portable key text ("F3", "Alt+F3", "Shift+Ins"); "" for none
    const char* shortcut2;  // a second key ("Alt+В" with a Cyrillic letter); "" for none
    bool updated;           // enabling follows the update rule (Exit and ShowTags do not)
};

// Every action in list order.
extern const std::array<TActionInfo, kActionCount> kActions;
const TActionInfo& ActionInfo(TActionId id);

// What the rule looks at.
struct TActionSnapshot {
    bool busy = false;
    bool expertMode = false;
    TDocumentMode documentMode = TDocumentMode::None;
    bool hasData = false;      // the data tree holds a node
    bool resource = false;     // the error-text resource is loaded and not empty
    bool tlvFormat = false;    // "TLV Data" is registered
    bool tliFormat = false;    // "TLI Data" is registered
    bool tlvOnClipboard = false;
    bool tliOnClipboard = false;
    bool selectionMode = false;  // FilterLoadAction ticked
    bool dataPageActive = true;  // the active page is "Данные"
    // The focused node of the data tree.
    bool focused = false;
    bool focusedHasRecord = false;
    uint16_t flags = 0;
    uint32_t tag = 0;
    bool focusedDisabled = false;
    bool focusedIsTop = false;  // the node is its own top element (first or second level)
    bool parentHasRecord = false;
    uint16_t parentFlags = 0;
};

struct TActionStates {
    std::array<bool, kActionCount> enabled{};
    // Caption and hint of ItemEditAction while it is enabled (else empty: left as they are).
    std::string editCaption;
    std::string editHint;

    bool Enabled(TActionId id) const { return enabled[static_cast<size_t>(id)]; }
};

TActionStates ComputeActionStates(const TActionSnapshot& state);
