// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/vendor/applicom/applicom_hooks.h"

namespace {
qy::sarnet::ApplicomHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
