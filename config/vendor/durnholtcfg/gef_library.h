#pragma once
// Durnholtcfg's identity: the server name "GE Fanuc Ethernet", the help file, the string table with the
// dialogs' tooltips and messages, the upkeep of GEF_CFG.INI beside the rows (the list queries' repairs, the
// sections the deletions remove) and the three dialogs. Read-only after the library loads.
#include <string>
#include <vector>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"

namespace qy::durnholtcfg {

inline constexpr const char* kServerName = "GE Fanuc Ethernet";

cfg::ConfigLibraryIdentity GefIdentity();

// The dialogs of the library; the device dialog lists the ports through ports.
cfg::LibraryDialogs GefDialogs(cfg::CommResourceLister ports);

// The port names as the library's GetCommResourceList hands them out (its repairs made); throws when it
// answers anything but 0.
std::vector<std::string> ListedPorts(cfg::CConfigLibApp& app);

}  // namespace qy::durnholtcfg
