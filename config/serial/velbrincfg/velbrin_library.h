#pragma once
// Velbrincfg's identity: the server name "Velbrin", the help file, the string table with the dialogs'
// tooltips, and the three dialogs. Read-only after the library loads.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"

namespace qy::velbrincfg {

cfg::ConfigLibraryIdentity VelbrinIdentity();

// The dialogs of the library; the device dialog lists resources through lister.
cfg::LibraryDialogs VelbrinDialogs(cfg::CommResourceLister lister);

}  // namespace qy::velbrincfg
