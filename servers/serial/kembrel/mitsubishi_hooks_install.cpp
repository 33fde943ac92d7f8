// The device-server library's one set of hooks, in force from library load to unload.
#include "servers/serial/kembrel/mitsubishi_hooks.h"

namespace {
qy::kembrel::KembrelHooks hooks;
qy::ServerHooksInstaller install(hooks);
}  // namespace
