#pragma once
// Sarnetcfg's identity: the server name "Applicom", the help file "sarnet.hlp", the string table with the
// dialogs' tooltips and messages, and the three dialogs over one binding of the board library.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/vendor/sarnetcfg/applicom_device_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_boards.h"

namespace qy::sarnetcfg {

inline constexpr const char* kServerName = "Applicom";

cfg::ConfigLibraryIdentity SarnetIdentity();

// The dialogs of the library; the device dialog lists resources and devices through the listers, the resource
// and device dialogs ask boards. boards outlives the dialogs.
cfg::LibraryDialogs SarnetDialogs(cfg::CommResourceLister resources, DeviceLister devices,
                                  const ApplicomBoards& boards);

}  // namespace qy::sarnetcfg
