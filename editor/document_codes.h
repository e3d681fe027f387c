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
