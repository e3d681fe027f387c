/*
 * Serves small records from 64 KiB chunks and recycles them through one free list per size class,
 * while larger requests go to the general allocator. Release finds the list from the size alone,
 * so it must be given the size that was allocated. Nothing here is locked.
 */
#include "editor/model/node_pool.h"


namespace node_pool {

#if defined(__SANITIZE_ADDRESS__)

void* Allocate(size_t size) {
    return ::operator new(size);
}

void Release(void* block, size_t size) noexcept {
    ::operator delete(block, size);
}

#else

namespace {

constexpr size_t kGranule = kPoolAlignment;
constexpr size_t kLargestPooled = 256;
constexpr size_t kChunkSize = 64 * 1024;

// The link lies in the freed block itself, so a free list needs no memory of its own.
struct TFreeBlock {
    TFreeBlock* next;
};

// One free list per size class; chunks are never returned (a tree of the same size is the
// likely next user, as on every reload of a document).
TFreeBlock* freeLists[kLargestPooled / kGranule + 1];
char* chunkNext = nullptr;
char* chunkEnd = nullptr;

size_t ClassOf(size_t size) {
    // Rounds up: with 8-byte granules, 20 bytes fall into class 3 and take 24.
    return (size + kGranule - 1) / kGranule;
}

}  // namespace

void* Allocate(size_t size) {
    if (size == 0 || size > kLargestPooled) {
        return ::operator new(size);
    }
    const size_t sizeClass = ClassOf(size);
    if (TFreeBlock* block = freeLists[sizeClass]) {
        freeLists[sizeClass] = block->next;
        return block;
    }
    const size_t bytes = sizeClass * kGranule;
    // What is left of the old chunk is too short for this request and stays unused.
    if (chunkNext == nullptr || static_cast<size_t>(chunkEnd - chunkNext) < bytes) {
        chunkNext = static_cast<char*>(::operator new(kChunkSize));
        chunkEnd = chunkNext + kChunkSize;
    }
    void* block = chunkNext;
    chunkNext += bytes;
    return block;
}

void Release(void* block, size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
    // The same test as in Allocate, so that each block goes back to where it came from.
    if (size == 0 || size > kLargestPooled) {
        ::operator delete(block, size);
        return;
    }
    auto* freed = static_cast<TFreeBlock*>(block);
    const size_t sizeClass = ClassOf(size);
    freed->next = freeLists[sizeClass];
    freeLists[sizeClass] = freed;
}

#endif

}  // namespace node_pool
