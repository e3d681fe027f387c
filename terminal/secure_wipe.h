#pragma once

#include <cstddef>

// Clears memory that held key material; the compiler may not drop it.
void SecureWipe(void* memory, size_t size);
