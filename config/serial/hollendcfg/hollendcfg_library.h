#pragma once
// Hollendcfg: the configuration library of the DirectNET server "Hollend": its identity (server name, help
// file, string table with the dialogs' tooltips and messages, procedure mask) and its three dialogs.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"

namespace qy::cfg::hollend {

ConfigLibraryIdentity HollendcfgIdentity();
// The dialogs; the device dialog lists the resources of `app` (the library's application object).
LibraryDialogs HollendcfgDialogs(CConfigLibApp& (*app)());

}  // namespace qy::cfg::hollend
