// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/torwick/torwick_hooks.h"

namespace {
qy::torwick::TorwickHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
