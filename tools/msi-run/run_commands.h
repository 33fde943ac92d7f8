#pragma once
// msi-run: loads a custom-action library, opens a setup package as one installation and runs named custom
// actions on it, printing the installation's log; a test or a person drives it from the command line.
//
//   msi-run --library LIB --package PKG [options] ACTION...
//     --property NAME=VALUE   set before the actions run (after the package's Property table)
//     --feature NAME=STATE    request a feature's action (2 absent, 3 local, -1 none)
//     --deferred              run the actions as deferred custom actions
//     --drive-root DIR        the folder that Windows paths X:\... map to
//     --dump TABLE            print the table's rows after the actions (temporary rows included)
//     --show PROPERTY         print a property after the actions
//     --states                print every feature's installed state and action after the actions
//     --complete              carry the installation out on the machine at the end
//     --commit ACTION         with --complete: then run ACTION as a commit action
//     --rollback ACTION       abandon the installation (nothing carried out) and run ACTION as a rollback action
//     --help                  print the usage (exit status 0)
// A commit or rollback action runs deferred, with CustomActionData the property named after it.
// Output lines: "log: <message>", "action <name> = <status>", "row <table>: f1|f2|...",
// "property <name>=<value>", "feature <name> <installed> <action>". Exit status 0, or 2 for bad usage or a
// library, package or action that cannot be found.
#include <ostream>
#include <string>
#include <vector>

namespace qy::msirun {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qy::msirun
