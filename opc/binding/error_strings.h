#pragma once
// The texts of IOPCServer::GetErrorString: device-server statuses (0x80040000 | code, code 0x8000 to
// 0x8400) come from the device server's ErrorMsg; the OPC DA status codes from this program's own table;
// the common system status codes (E_INVALIDARG, OLE_E_NOCONNECTION, DV_E_FORMATETC ...) from the
// system's texts.
#include <optional>
#include <string>

#include "opc/binding/device_server_api.h"
#include "platform/win32/types.h"

namespace qy::opc {

// The device server's text for the low word of `error` when it lies in the device-server range and the
// device server knows it; the program's own text, or the system's, otherwise; nothing when none has one.
std::optional<std::u16string> ErrorText(const DeviceServerEntryPoints& deviceServer, HRESULT error);

}  // namespace qy::opc
