// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/rudlow/modbus_hooks.h"

namespace {
qy::rudlow::ModbusHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
