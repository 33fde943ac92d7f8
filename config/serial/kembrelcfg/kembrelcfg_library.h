#pragma once
// Kembrelcfg: the configuration library of the Mitsubishi server "Kembrel": its identity (server name, help
// file, string table with the dialogs' tooltips and the checks' texts, procedure mask) and its dialogs.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"

namespace qy::cfg::kembrel {

ConfigLibraryIdentity KembrelcfgIdentity();
// The dialogs; the device dialog lists the resources of `app` (the library's application object).
LibraryDialogs KembrelcfgDialogs(CConfigLibApp& (*app)());

}  // namespace qy::cfg::kembrel
