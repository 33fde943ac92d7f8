// vexa-host: binds a device server by its registry name and lists, reads, writes and advises its items
// through the device-server C API, for a person at a terminal and for the demo. See host_commands.h.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/vexa-host/host_commands.h"

namespace {
std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) { interrupted.store(true); }
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qy::host::RunHost(args, std::cout, std::cerr, interrupted);
}
