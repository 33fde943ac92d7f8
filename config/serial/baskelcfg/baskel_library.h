#pragma once
// Baskelcfg's identity: the server name "Baskel Host Link", the help file, the string table with the
// dialogs' tooltips and message 39001, and the three dialogs. Read-only after the library loads.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"

namespace qy::baskelcfg {

cfg::ConfigLibraryIdentity BaskelIdentity();

// The dialogs of the library; the device dialog lists resources through lister.
cfg::LibraryDialogs BaskelDialogs(cfg::CommResourceLister lister);

}  // namespace qy::baskelcfg
