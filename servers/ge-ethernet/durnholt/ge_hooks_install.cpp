// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/ge-ethernet/durnholt/ge_hooks.h"

namespace {
qy::durnholt::Gefs90eHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
