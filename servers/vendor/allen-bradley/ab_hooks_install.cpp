// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/vendor/allen-bradley/ab_hooks.h"

namespace {
qy::wenlow::WenlowHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
