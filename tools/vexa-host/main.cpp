// vexa-host: binds a device server by its registry name and lists, reads, writes and advises its items
// through the device-server C API, for a person at a terminal and for the demo. See host_commands.h.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "platform/com/com_api.h"
#include "tools/moxl-create/config_rows.h"
#include "tools/vexa-host/host_commands.h"
#include "tools/vexa-host/host_devices.h"

namespace {
std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) { interrupted.store(true); }

// The server's Items rows from the active configuration database, the one the server loads from; none
// when it cannot be read (the listing then shows what loaded).
std::vector<qy::host::ItemRowText> ConfiguredItemRows(const std::string& serverName) {
    std::vector<qy::host::ItemRowText> rows;
    // The database's objects are COM objects: this thread joins an apartment for as long as it reads them.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return rows;
    }
    try {
        const qy::moxltool::ConfigRows database;
        for (const qy::moxltool::ItemRow& row : database.Items(serverName, "")) {
            rows.push_back({row.device, row.name, row.address, row.type,
                            row.count > 0 ? static_cast<DWORD>(row.count) : DWORD{1}});
        }
    } catch (...) {
        rows.clear();
    }
    CoUninitialize();
    return rows;
}
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const std::vector<std::string> args(argv + 1, argv + argc);
    qy::host::SetItemRowsReader(ConfiguredItemRows);
    return qy::host::RunHost(args, std::cout, std::cerr, interrupted);
}
