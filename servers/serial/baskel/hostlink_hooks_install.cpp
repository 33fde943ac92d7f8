// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/baskel/hostlink_hooks.h"

namespace {
qy::baskel::OmronHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
