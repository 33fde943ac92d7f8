/*
 * Calls four host functions through addresses looked up by name instead of linked imports. Each
 * Host wrapper passes its slot through Bound to ResolveHostFunction, which answers the cached
 * address or asks FindHostModule for the module and looks the name up there. Failure on either
 * step goes to EndWithoutHost, which does not return, so the wrappers call the result unchecked. A
 * filled slot is not looked up again, so SetHostModule has to run before the first binding it is
 * meant to steer.
 */
#include "bridges/hostforms/host_binding.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "platform/ui/ui_services.h"
#include "platform/win32/library.h"

namespace qy::bridges {
namespace {

std::atomic<HMODULE> hostModule{nullptr};

HostFunctionSlot cleanupSlot{"RTSetCleanupProc"};
HostFunctionSlot clearResizeSlot{"DSSetHSzClr"};
HostFunctionSlot resizeSlot{"DSSetHandleSize"};
HostFunctionSlot occurSlot{"Occur"};

bool ExportsRuntime(HMODULE module) {
    return GetProcAddress(module, "gGNRTVersion") != nullptr || GetProcAddress(module, "AZNewHandle") != nullptr;
}

HMODULE FindHostModule() {
    HMODULE module = hostModule.load(std::memory_order_acquire);
    if (module != nullptr) return module;
    module = GetModuleHandle(nullptr);
    // The program itself has to pass ExportsRuntime; "gnrt.dll" is taken as found, and a function
    // it lacks shows up only in ResolveHostFunction.
    if (module == nullptr || !ExportsRuntime(module)) module = GetModuleHandle("gnrt.dll");
    if (module == nullptr) EndWithoutHost("GRAPHLON.LIB was not called from a Graphlon process.");
    // A module set meanwhile by SetGNRTModule wins; either serves every later binding.
    HMODULE expected = nullptr;
    // When the exchange fails, expected receives the module already stored, so both branches
    // answer what won.
    return hostModule.compare_exchange_strong(expected, module, std::memory_order_acq_rel) ? module : expected;
}

// F must match the export's real signature, which the cast cannot check; callers take it from the
// run-time header's declaration through decltype, which does not call or link the function.
template <typename F>
F Bound(HostFunctionSlot& slot) {
    return reinterpret_cast<F>(ResolveHostFunction(slot));
}

}  // namespace

// The host has no use for this process without its run-time: say so and end.
void EndWithoutHost(const std::string& text, HostlessExit how) {
    qy::ui::Services().MessageBox(nullptr, text, "Fatal Error", qy::ui::MB_OK | qy::ui::MB_ICONERROR | qy::ui::MB_TASKMODAL);
    if (how == HostlessExit::Normal) std::exit(1);
    // _Exit need not flush stdio buffers, so pending output is written out first.
    std::fflush(nullptr);
    std::_Exit(1);
}

HMODULE SetHostModule(HMODULE module) {
    // Storing null makes the next FindHostModule search again; slots already bound keep their
    // addresses.
    hostModule.store(module, std::memory_order_release);
    return module;
}

void* ResolveHostFunction(HostFunctionSlot& slot) {
    void* address = slot.address.load(std::memory_order_acquire);
    if (address != nullptr) return address;
    address = reinterpret_cast<void*>(GetProcAddress(FindHostModule(), slot.name));
    if (address == nullptr) EndWithoutHost(std::string("GRAPHLON.LIB could not locate \"") + slot.name + "\".");
    slot.address.store(address, std::memory_order_release);
    return address;
}

void BindHostFunctions() {
    for (HostFunctionSlot* slot : {&cleanupSlot, &clearResizeSlot, &resizeSlot, &occurSlot}) ResolveHostFunction(*slot);
}

std::int32_t HostSetCleanupProc(GnCleanupProc proc, std::uint32_t data, std::int32_t mode) {
    return Bound<decltype(&RTSetCleanupProc)>(cleanupSlot)(proc, data, mode);
}

std::int32_t HostSetHSzClr(GnHandle handle, std::int32_t size) {
    return Bound<decltype(&DSSetHSzClr)>(clearResizeSlot)(handle, size);
}

std::int32_t HostSetHandleSize(GnHandle handle, std::int32_t size) {
    return Bound<decltype(&DSSetHandleSize)>(resizeSlot)(handle, size);
}

std::int32_t HostOccur(GnOccurrence occurrence) { return Bound<decltype(&Occur)>(occurSlot)(occurrence); }

}  // namespace qy::bridges
