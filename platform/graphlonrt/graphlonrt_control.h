#pragma once
// The stand-in's control face for tests and host programs: what a Graphlon host would do on its own side
// (dispose of handles, run clean-ups, wait for occurrences) and the faults a test injects. Exported with C
// names so that a test can reach the copy inside "gnrt.dll" through GetProcAddress. Every function may be
// called from any thread.
#include <cstdint>

#include "platform/graphlonrt/graphlon_runtime.h"

extern "C" {

// Frees a handle made by AZNewHandle; unknown handles are ignored.
void GnrtDisposeHandle(GnHandle handle);
// The block's size, or -1 for a handle this run-time did not make.
std::int32_t GnrtHandleSize(GnHandle handle);

// The next resize that is the callNumber-th from now (1: the very next one) is refused with kGnMemoryFull,
// leaving the handle as it was; 0 cancels.
void GnrtRefuseResizeAt(std::int64_t callNumber);
// Every resize to exactly size bytes is refused with kGnMemoryFull; -1 cancels.
void GnrtRefuseResizeOfSize(std::int32_t size);
// The resizes asked of this copy of the run-time so far, refused ones included.
std::int64_t GnrtResizeCalls();

// How often the occurrence has fired.
std::uint64_t GnrtOccurrenceCount(GnOccurrence occurrence);
// Waits until the occurrence has fired at least count times, at most timeoutMs milliseconds; true when it has.
bool GnrtWaitOccurrence(GnOccurrence occurrence, std::uint64_t count, std::uint32_t timeoutMs);

// The registrations waiting, of every mode.
std::int32_t GnrtCleanupCount();
// Calls, outside any lock of the run-time, every procedure registered with that mode and forgets those
// registrations; returns how many were called.
std::int32_t GnrtRunCleanups(std::int32_t mode);

}  // extern "C"
