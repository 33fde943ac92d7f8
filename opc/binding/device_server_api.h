#pragma once
// The table of device-server entry points that the OPC server calls: the host binding's table, one field per
// export, typed as the device-server C API declares them. Other OPC objects call the device server only
// through this table.
#include "hosts/binding/server_binding.h"
#include "platform/win32/types.h"

namespace qy::opc {

// Texts from ErrorMsg fit this buffer with their terminator.
constexpr DWORD kDeviceErrorTextBytes = 256;

using DeviceServerEntryPoints = host::VexaEntryPoints;

}  // namespace qy::opc
