#pragma once
// Torwickcfg's identity: the server name "TORWICK" (the database matches it to the server's "Torwick"
// without regard to letter case), the help file, the string table with the dialogs' tooltips, and the
// three dialogs. Read-only after the library loads.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/record_values.h"

namespace qy::torwickcfg {

cfg::ConfigLibraryIdentity TorwickIdentity();

// The dialogs of the library; the device dialog lists resources through lister.
cfg::LibraryDialogs TorwickDialogs(cfg::CommResourceLister lister);

}  // namespace qy::torwickcfg
