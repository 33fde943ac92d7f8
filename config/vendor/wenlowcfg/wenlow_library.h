#pragma once
// Wenlowcfg's identity: the server name "Allen-Bradley (RSLinx)", the help file "AllenBra.hlp", the string
// table with the dialogs' tooltips, the RSLinx drivers mirrored into the server's resource rows, and the
// three dialogs (the resource one a notice only). Read-only after the library loads.
#include <optional>
#include <string>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/vendor/wenlowcfg/ab_item_dialog.h"

namespace qy::wenlowcfg {

inline constexpr const char* kServerName = "Allen-Bradley (RSLinx)";
inline constexpr DWORD kSupportedProcedures = 0x7BBF4;

cfg::ConfigLibraryIdentity WenlowIdentity();

// The dialogs of the library: the device dialog lists RSLinx's drivers through drivers, the item dialog the
// server's devices through devices.
cfg::LibraryDialogs WenlowDialogs(cfg::CommResourceLister drivers, DeviceLister devices);

// GetCommResourceList: RSLinx's drivers read (their failures in the error box), a resource row of the server
// made for each driver that has none, all in one transaction, and the driver names handed out as a 1 x n
// array. 1 when not connected; 32800, with every row as it was, when the drivers cannot be read or a row
// cannot be made.
DWORD MirrorDrivers(cfg::CConfigLibApp& app, VARIANT* rows);

// The string-table number of a control's tooltip.
UINT ToolTipText(int control);

// A device's settings value as the server reads it: nullopt for VT_EMPTY and VT_NULL, a byte array of older
// rows as 16-bit characters, else its text.
std::optional<std::string> DeviceSettingsText(const VARIANT& settings);

}  // namespace qy::wenlowcfg
