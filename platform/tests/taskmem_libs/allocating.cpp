// Test library that hands out task memory and a BSTR it allocated, and tells which allocator it bound to.
#include <cstring>

#include "platform/com/oleauto.h"

extern "C" {

void* qy_test_alloc_block(std::size_t size, unsigned char fill) {
    void* block = CoTaskMemAlloc(size);
    if (block != nullptr) std::memset(block, fill, size);
    return block;
}

BSTR qy_test_alloc_text(const char* utf8) { return qy::AllocBstr(utf8); }

void* qy_test_allocator_seen() { return reinterpret_cast<void*>(&CoTaskMemAlloc); }
}
