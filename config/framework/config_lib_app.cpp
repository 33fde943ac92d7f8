/*
 * Builds a configuration library's application object and enters its server name in its string
 * table.
 */
#include "config/framework/config_lib_app.h"

namespace qy::cfg {

CConfigLibApp::CConfigLibApp(ConfigLibraryIdentity identity, DialogEntry dialog)
    : identity_(std::move(identity)), dialog_(std::move(dialog)) {
    // Reads the member, because the parameter has already been moved from.
    identity_.strings.Set(string_id::kServerName, identity_.serverName);
}

}  // namespace qy::cfg
