#pragma once
// The binding of the Graphlon host's run-time functions by name, at their first use. Each function has a
// slot holding its name and its bound address; a call through an empty slot runs ResolveHostFunction once
// and then calls the bound function with the caller's arguments.
//
// The module the functions come from is set by SetGNRTModule (SetHostModule here), else found at the first
// resolution: the program itself when it exports "gGNRTVersion" or "AZNewHandle", else "gnrt.dll" when the
// process has loaded it (never loading it). A process that is no Graphlon host ends, after a message box,
// with exit code 1; so does one whose run-time lacks a function. Nothing is returned to the caller then.
//
// Each bridge links this library with hidden symbols and so has its own module setting and slots. Slots
// and the module are atomic: any thread may bind, and two that bind at once store the same address.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/win32/types.h"

namespace qy::bridges {

struct HostFunctionSlot {
    const char* name;
    std::atomic<void*> address{nullptr};
};

// Stores the module the later bindings use and answers it (the body of every bridge's SetGNRTModule).
HMODULE SetHostModule(HMODULE module);
// The slot's address, bound now when it is empty; never returns without one.
void* ResolveHostFunction(HostFunctionSlot& slot);

// How a process that is no Graphlon host ends: at once, without its exit handlers (they may wait for a lock
// the calling export holds), or through the run time's normal exit, exit handlers run.
enum class HostlessExit { Quick, Normal };

// Shows the host's "Fatal Error" box with text and ends the process with exit code 1.
[[noreturn]] void EndWithoutHost(const std::string& text, HostlessExit how = HostlessExit::Quick);

// Binds the four run-time functions now, on the calling thread, where a missing one may end the process:
// never first on a device server's thread, in the middle of a completion.
void BindHostFunctions();

// The run-time functions through this library's slots (contracts in graphlon_runtime.h).
std::int32_t HostSetCleanupProc(GnCleanupProc proc, std::uint32_t data, std::int32_t mode);
std::int32_t HostSetHSzClr(GnHandle handle, std::int32_t size);
std::int32_t HostSetHandleSize(GnHandle handle, std::int32_t size);
std::int32_t HostOccur(GnOccurrence occurrence);

}  // namespace qy::bridges
