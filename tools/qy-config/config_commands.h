#pragma once
// The commands of qy-config, the configuration-utility stand-in:
//
//   qy-config register LIBRARY | unregister LIBRARY     a configuration library's self-registration
//   qy-config SERVER COMMAND [ARGS] [--db PATH] [--set CONTROL=value]... [--ok | --cancel]
//
// A server command loads the server's configuration library through the registry ("Configuration"),
// connects it with RegisterServer to the database named by --db or the registry's "Active MOXL", runs the
// command and ends with Uninitialize, as the configuration utility calls them. The register-* and edit-*
// commands open the library's dialog (dialog_services.h: a window, or --set CONTROL=value and --ok or
// --cancel without one) and print the record's names after OK. Lists print one row per line, fields
// separated by tabs. Every failure is a message on the error stream and a non-zero exit: 1 for
// a failure (a dialog that refused the values or was cancelled too), 2 for a command line that is not
// understood.
#include <ostream>
#include <string>
#include <vector>

namespace qy::cfgtool {

int RunConfigTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qy::cfgtool
