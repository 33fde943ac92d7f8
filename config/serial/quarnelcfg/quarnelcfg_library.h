#pragma once
// Quarnelcfg: the configuration library of the S5 server "Quarnel": its identity (server name, help file,
// string table with the dialogs' tooltips, procedure mask) and its dialogs.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"

namespace qy::cfg::quarnel {

ConfigLibraryIdentity QuarnelcfgIdentity();
// The dialogs; the device dialog lists the resources of `app` (the library's application object).
LibraryDialogs QuarnelcfgDialogs(CConfigLibApp& (*app)());

}  // namespace qy::cfg::quarnel
