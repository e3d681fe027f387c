// Appending to a text file without leaving a part of the new text behind.
#pragma once

#include <string>
#include <string_view>

// Appends the bytes to the file at path (created when missing, a symbolic link followed) in one
// checked write, flushed to disk and closed, each step checked. When a step fails, a regular
// file is cut back to its old length, so it keeps no part of the bytes. Returns 0, or the errno
// value of the step that failed.
int AppendToFile(const std::string& path, std::string_view bytes);
