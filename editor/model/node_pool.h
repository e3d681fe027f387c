// Fixed-size blocks for the records a tree holds one of per item. A large parameter set holds
// millions of them, and the general allocator's bookkeeping would add a tenth to a third of
// each; freed blocks are kept for the next records of the same size. Trees live on one thread.
// Under AddressSanitizer every record is its own allocation, so that misuse is still caught.
#pragma once

#include <cstddef>
#include <new>

namespace node_pool {

// Blocks are aligned to this only (a record's members are at most pointers), so that a record
// takes its own size rounded to it.
constexpr size_t kPoolAlignment = alignof(void*);

void* Allocate(size_t size);
void Release(void* block, size_t size) noexcept;

}  // namespace node_pool

// Class-specific allocation for a record type through the pool of its size.
#define KORVEL_POOLED_RECORD                                                            \
    static void* operator new(size_t size) { return node_pool::Allocate(size); }        \
    static void operator delete(void* block, size_t size) noexcept {                    \
        node_pool::Release(block, size);                                                \
    }
