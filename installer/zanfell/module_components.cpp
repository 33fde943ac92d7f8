/*
 * Finds one component being installed and one being removed outside the shared modules, and keeps
 * their names in a single static object that the rest of the library reads through
 * LibraryComponents.
 */
#include "installer/zanfell/module_components.h"

#include "installer/zanfell/installer_calls.h"

namespace zanfell {

NonModuleComponents& LibraryComponents() {
    static NonModuleComponents components;
    return components;
}

void FindNonModuleComponents(MSIHANDLE install, MSIHANDLE database) {
    NonModuleComponents& found = LibraryComponents();
    ForEachRow(database, "SELECT Component FROM Component", {}, [&](MSIHANDLE row) {
        const std::string component = RecordText(row, 1);
        bool inModule = false;
        ForEachRow(database,
                   "SELECT Component FROM ModuleComponents, QYUpgrade WHERE Component = ? AND "
                   "ModuleComponents.ModuleID = QYUpgrade.ModuleID",
                   {component}, [&](MSIHANDLE) { return !(inModule = true); });
        if (!inModule) {
            INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
            if (MsiGetComponentState(install, component.c_str(), &installed, &action) == ERROR_SUCCESS) {
                if (action == INSTALLSTATE_LOCAL) found.goingLocal = component;
                if (action == INSTALLSTATE_ABSENT) found.goingAbsent = component;
            }
        }
        // Until both names are known a later match replaces an earlier one: with A and B going
        // local before C going absent, B and C are kept.
        return found.goingLocal.empty() || found.goingAbsent.empty();
    });
}

}  // namespace zanfell
