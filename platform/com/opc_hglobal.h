#pragma once
// Global memory blocks as the data-transfer interfaces pass them (HGLOBAL): a handle that owns a block of
// bytes, locked to reach its address. A block is one per handle and may be used from any thread; the
// caller serialises the use of one block as it would any buffer.
#include <cstddef>

#include "platform/win32/types.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A block of `bytes` (zero-filled with GMEM_ZEROINIT); null when memory is short. The other flags are
// accepted and ignored: blocks never move.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's address, counting one lock; null for a null or unknown handle.
void* GlobalLock(HGLOBAL block);
// Drops one lock; TRUE while locks remain, FALSE when none is left (also for an unknown handle).
BOOL GlobalUnlock(HGLOBAL block);
// Frees the block whatever its lock count: null on success, the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL block);
// The size asked for at allocation; 0 for an unknown handle.
std::size_t GlobalSize(HGLOBAL block);
