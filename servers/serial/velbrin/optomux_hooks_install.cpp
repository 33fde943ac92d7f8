// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/velbrin/optomux_hooks.h"

namespace {
qy::velbrin::OptoHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
