#pragma once
// Farrendelcfg's identity: the server name "Modbus Plus" (the type of its resource rows, the server of its
// device and item rows), the help file "farrendel.hlp", the string table with the dialogs' tooltips and
// messages (the item checks in the server's own words), and the three dialogs. The library binds no network
// library: its dialogs never reach the network. Read-only after the library loads.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"

namespace qy::farrendelcfg {

inline constexpr const char* kServerName = "Modbus Plus";
inline constexpr const char* kHelpFile = "farrendel.hlp";

namespace message {
inline constexpr UINT kNoDeviceLimits = 404;
inline constexpr UINT kRateNotPositive = 410;
inline constexpr UINT kWidthNotSupported = 411;
}  // namespace message

cfg::ConfigLibraryIdentity FarrendelIdentity();

// The dialogs of the library; the device dialog lists the resources through resources.
cfg::LibraryDialogs FarrendelDialogs(cfg::CommResourceLister resources);

}  // namespace qy::farrendelcfg
