// The process's one task-memory allocator. Every library frees what another allocated, so the blocks must
// come from this library alone: the header's functions are the only way in or out.
#include <cstdlib>

#include "platform/com/oleauto.h"

void* CoTaskMemAlloc(std::size_t size) {
    // A zero-byte request still yields a distinct block that can be freed, as callers expect.
    return std::malloc(size == 0 ? 1 : size);
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
    if (block == nullptr) return CoTaskMemAlloc(size);
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    // On failure the old block stays valid and owned by the caller.
    return std::realloc(block, size);
}

void CoTaskMemFree(void* block) { std::free(block); }
