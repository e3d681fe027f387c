// What the editor asks the file system about names: its own executable and whether a name is
// there.
#pragma once

#include <string>

// The running executable's path; "" when the system does not tell.
std::string ExecutablePath();

// True when something exists under the name (a symbolic link counts by its target).
bool FileExists(const std::string& path);
