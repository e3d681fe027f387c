#pragma once
// Whole-file writes that never leave a half-written file behind.

#include <cstddef>
#include <string>

// Makes the bytes the whole content of the file at path. A regular file (or a new one) is
// written to a temporary file in the same directory, every write, the flush to disk and the
// close checked, and only then renamed over it, keeping the old file's permissions; on any
// failure the temporary file is removed and the old file stays as it was. A symbolic link is
// followed: the file it names is replaced, the link stays. A file the user may not write is
// refused, as opening it for writing would be. A device or pipe is written in place.
// Returns 0, or the errno value of the step that failed.
int WriteFileAtomically(const std::string& path, const void* data, size_t size);
