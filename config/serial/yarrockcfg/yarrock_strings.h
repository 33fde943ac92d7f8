#pragma once
// The identity of the simulation server's configuration library: the server type "WZ Test" (the type of its
// resources, shown as threads, and the server of its device and item rows) and its string table. Its dialogs
// have no help file and no tooltips.
#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::cfg::yarrock {

inline constexpr const char* kServerName = "WZ Test";

ConfigLibraryIdentity YarrockIdentity();
// The dialogs' view of the identity (lives as long as the library).
const DialogLibrary& YarrockDialogLibrary();

}  // namespace qy::cfg::yarrock
