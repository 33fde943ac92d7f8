/*
 * Keeps the two swap options in process-wide atomics and works them out from the registry. Reading
 * the registry changes nothing by itself: its result takes effect once it is passed to
 * SetSwapOptions, and CurrentSwapOptions returns what was stored last.
 */
#include "servers/serial/rudlow/modbus_options.h"

#include <atomic>

#include "platform/win32/registry.h"

namespace qy::rudlow {
namespace {

std::atomic<bool> swapRegisters{true};
std::atomic<bool> swapFloats{true};

// With no data buffer the query yields just the size, so a value of any length counts as present.
bool HasValue(HKEY key, const char* name) {
    DWORD size = 0;
    return RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

}  // namespace

modbus::SwapOptions CurrentSwapOptions() noexcept {
    return {swapRegisters.load(std::memory_order_relaxed), swapFloats.load(std::memory_order_relaxed)};
}

// The two stores are separate, so a concurrent reader could pair one new option with one old.
void SetSwapOptions(const modbus::SwapOptions& options) noexcept {
    swapRegisters.store(options.swapRegisters, std::memory_order_relaxed);
    swapFloats.store(options.swapFloats, std::memory_order_relaxed);
}

modbus::SwapOptions ReadSwapOptionsFromRegistry() {
    modbus::SwapOptions options;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return options;
    }
    options.swapRegisters = !HasValue(key, "Swap Registers");
    options.swapFloats = !HasValue(key, "Swap Floats");
    RegCloseKey(key);
    return options;
}

}  // namespace qy::rudlow
