#pragma once
// The advise command: every item advised at one rate through one asynchronous-callback completion, each
// update printed by the main thread as it arrives (the server's callback thread only queues it).
#include <atomic>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/vexa-host/host_points.h"
#include "hosts/binding/server_binding.h"

namespace qy::host {

struct AdviseOptions {
    std::vector<std::string> items;
    DWORD rate = 1000;      // ms
    DWORD updates = 0;      // updates per item; 0: until stop is set
    bool onChange = false;  // the server delivers only changed data or status
    ItemShape shape;        // --count and --type of item strings
};

// The items and options from args[from] on; nullopt with why when they are not well formed.
std::optional<AdviseOptions> ParseAdvise(const std::vector<std::string>& args, std::size_t from, std::string& why);

// Advises the items of device, prints updates until each item delivered `updates` of them (or stop is
// set), then stops, waits for and clears every advise. Returns the exit code: kExitFailed, with a line on
// err, when not one update succeeded (status 0).
int AdviseAll(ServerBinding& server, const std::string& serverName, const std::string& device,
              const AdviseOptions& options, std::ostream& out, std::ostream& err, const std::atomic<bool>& stop);

}  // namespace qy::host
