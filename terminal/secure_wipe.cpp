/*
 * Relies on explicit_bzero, which the compiler keeps even when the memory is not read again.
 */
#include "terminal/secure_wipe.h"

#include <string.h>

void SecureWipe(void* memory, size_t size) {
    if (memory != nullptr && size != 0) {
        explicit_bzero(memory, size);
    }
}
