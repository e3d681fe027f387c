// The codes that steer loading and writing the document. Their numbers are the ones callers
// and the command line have always passed, so each code keeps its number.
#pragma once

#include <cstdint>

// Which nodes a write takes: the whole document, the focused element, or the ticked elements
// of selection mode.
enum class TSelection : uint8_t { Document = 0, Focused = 1, Ticked = 2 };

// Whether a write takes disabled (deleted) nodes: files leave them out, the terminal receives
// them as zero-length items, which delete the parameters there.
enum class TDisabledNodes : uint8_t { Omitted = 0, Included = 1 };

// What the editor edits: no document yet, a description, or a parameter set.
enum class TDocumentMode : uint8_t { None = 0, Description = 1, Parameters = 2 };

// What a stream or file holds; a load of Current keeps the document mode it finds.
enum class TDocumentKind : uint8_t { Current = 0, Description = 1, Parameters = 2 };

// The mode a kind of document is edited in (they share their numbers).
constexpr TDocumentMode ModeOf(TDocumentKind kind) {
    return static_cast<TDocumentMode>(kind);
}

// Whether a load replaces the document or merges into it.
enum class TMergeMode : uint8_t { Replace = 0, Merge = 1 };
