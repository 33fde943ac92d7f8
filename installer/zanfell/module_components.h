#pragma once
// The package's components that belong to no shared module and that this installation installs or removes.
// They are named in the temporary registry rows when a module's own components do not change (the installer
// carries a row out only with its component). Library-wide, empty when the library is loaded; found once per
// installation on the custom action's thread.
#include <string>

#include "platform/msi/msi_api.h"

namespace zanfell {

struct NonModuleComponents {
    std::string goingLocal;
    std::string goingAbsent;
};

NonModuleComponents& LibraryComponents();

// Walks the Component table and keeps, for each action, the last component that no module of QYUpgrade
// holds (through ModuleComponents), stopping once both are known.
void FindNonModuleComponents(MSIHANDLE install, MSIHANDLE database);

}  // namespace zanfell
