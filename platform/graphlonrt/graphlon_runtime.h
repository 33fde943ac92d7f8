#pragma once
// The Graphlon run-time functions that a Graphlon process offers the libraries it calls, as this stand-in
// exports them (C calling convention, unmangled names). A bridge binds them by name from the process's
// program or from "gnrt.dll"; the older proxy form finds two of them in the table "GNRTTable".
//
// Host memory is reached through handles: a handle points at a pointer to the block. Only DSSetHandleSize
// and DSSetHSzClr change a block's size, and every resize moves the block, so a caller reaches it again
// through the handle after each one. Sizes are 32-bit, as the host's own are.
//
// Every function may be called from any thread; a handle itself is used by one caller at a time.
#include <cstdint>

extern "C" {

using GnHandle = std::uint8_t**;
using GnOccurrence = std::uint32_t;
// The clean-up procedure a library registers: called with the data word it registered. The word stays 32
// bits on 64-bit systems, so a library registers a small number of its own, never an address. What a mode
// means is the host's; this stand-in runs the registrations of one mode when a test asks it to.
using GnCleanupProc = std::int32_t (*)(std::uint32_t data);

// Results of the run-time functions: 0 done, anything else a failure.
constexpr std::int32_t kGnNoError = 0;
constexpr std::int32_t kGnArgumentError = 1;  // a null or unknown handle, a negative size
constexpr std::int32_t kGnMemoryFull = 2;     // the host refuses the size

// Registers proc with its data word under a mode; the host calls it when it runs the registrations of that
// mode (see GnrtRunCleanups). kGnArgumentError for a null proc.
std::int32_t RTSetCleanupProc(GnCleanupProc proc, std::uint32_t data, std::int32_t mode);
// Resizes the block to size bytes, every byte zero.
std::int32_t DSSetHSzClr(GnHandle handle, std::int32_t size);
// Resizes the block to size bytes, keeping the bytes both sizes hold; bytes added are not zeroed.
std::int32_t DSSetHandleSize(GnHandle handle, std::int32_t size);
// Fires the occurrence once: it is counted and wakes whoever waits for it.
std::int32_t Occur(GnOccurrence occurrence);
// A new handle to a block of size bytes, every byte zero; null for a negative size.
GnHandle AZNewHandle(std::int32_t size);

// The run-time's version word: a module that exports it (or AZNewHandle) is a Graphlon host.
extern const std::uint32_t gGNRTVersion;

// The host function table: the address of DSSetHandleSize at byte offset 1252 and that of Occur at byte
// offset 1824, each stored as a pointer in the bytes from that offset (not aligned: read with memcpy). The
// offsets stay those of the 4-byte slots the table was laid out with; only the pointers there are wider.
constexpr std::uint32_t kGnTableResizeOffset = 1252;
constexpr std::uint32_t kGnTableOccurOffset = 1824;
constexpr std::uint32_t kGnTableSize = kGnTableOccurOffset + sizeof(void*);
extern unsigned char GNRTTable[kGnTableSize];

}  // extern "C"
