#pragma once

#include <string>

#include "agent/platform/result.h"

// Replaces the program file `name` in `directory` by name + ".new" when that is a regular file
// that is not empty: name + ".old" is removed, the program becomes name + ".old", and the update
// is copied to `name` with the program's permission bits. The update must belong to the
// effective user or root and be writable by no one else, for it becomes what the service runs.
// Every step is checked and no command interpreter takes part. Nothing changes when the update
// is refused; a failed copy puts the program back under its name.
// Results: success (also when there is no update), 19001 (the update cannot be opened or is
// refused, or the copy failed), 19002 (name + ".old" cannot be removed), 19003 (the program
// cannot be moved), each with errno as cause.
TResult InstallProgramUpdate(const std::string& directory, const std::string& name);
