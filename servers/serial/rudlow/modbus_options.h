#pragma once
// The process-wide byte-order options of the Modbus server, read once by the server start hook from the
// registry: under HKEY_LOCAL_MACHINE "SOFTWARE\Tarvex\QY-Servers\1.0\VEXA Servers\Rudlow" the mere presence
// of the value "Swap Registers" (of any type) clears the swap-registers option, and of "Swap Floats" the
// swap-floats option; both are set when the key or the value is missing.
//
// Threads: written by the start hook before any worker runs (and by tests between runs); read by workers
// and delivering threads. Atomics, so a read never races the write.
#include "servers/serial/modbus/modbus_convert.h"

namespace qy::rudlow {

inline constexpr const char* kServerKey = "SOFTWARE\\Tarvex\\QY-Servers\\1.0\\VEXA Servers\\Rudlow";

modbus::SwapOptions CurrentSwapOptions() noexcept;
void SetSwapOptions(const modbus::SwapOptions& options) noexcept;
// The options as the registry gives them now.
modbus::SwapOptions ReadSwapOptionsFromRegistry();

}  // namespace qy::rudlow
