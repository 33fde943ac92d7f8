// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/quarnel/s5_hooks.h"

namespace {
qy::quarnel::SiemensHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
