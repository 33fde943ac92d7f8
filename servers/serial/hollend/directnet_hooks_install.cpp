// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/hollend/directnet_hooks.h"

namespace {
qy::hollend::DirectNetHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
