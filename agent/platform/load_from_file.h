#pragma once

#include "agent/platform/buffer.h"
#include "agent/platform/file_system.h"

// Reads the whole file into out. A size or read error leaves out empty; a short read keeps
// what was read.
void LoadFromFile(IFileReadable& file, TBuffer& out);
