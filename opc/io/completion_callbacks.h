#pragma once
// The two completion callbacks the binding registers with the device server. They run on the device
// server's asynchronous-callback thread; the user data is the item's server handle (completion_targets.h).
#include "platform/win32/types.h"

namespace qy::opc {

void OnReadComplete(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData);
void OnWriteComplete(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData);

}  // namespace qy::opc
