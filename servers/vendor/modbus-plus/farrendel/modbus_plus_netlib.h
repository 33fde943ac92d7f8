#pragma once
// The one binding of netlib.dll in a Farrendel process: loaded by the server's start hook, before any
// device opens its path, and freed by its stop hook, after every device has closed its path. Between the two
// it does not change, so the devices and workers read it without a lock.
#include "servers/vendor/modbus-plus/protocol/netlib_binding.h"

namespace qy::farrendel {

// The library as the start hook bound it; every entry null while none is bound.
const modbusplus::NetlibApi& Netlib() noexcept;
// Binds netlib.dll by its plain name (found beside the suite's libraries, then on PATH): 0, or 32830.
DWORD BindNetlib();
void UnbindNetlib();

}  // namespace qy::farrendel
