// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_hooks.h"

namespace {
qy::farrendel::ModbusPlusHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
