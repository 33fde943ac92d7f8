// Test library that grows and frees task memory and BSTRs another library allocated.
#include "platform/com/oleauto.h"

extern "C" {

void* qy_test_grow_block(void* block, std::size_t size) { return CoTaskMemRealloc(block, size); }

void qy_test_free_block(void* block) { CoTaskMemFree(block); }

void qy_test_free_text(BSTR text) { SysFreeString(text); }

void* qy_test_free_seen() { return reinterpret_cast<void*>(&CoTaskMemFree); }
}
