// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/yarrock/simulation_hooks.h"

namespace {
qy::yarrock::SimulationHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
