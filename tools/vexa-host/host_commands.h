#pragma once
// The host's commands. Each prints to out what it did and to err why it failed, and returns the exit code:
// 0 done, 1 bad arguments, 2 a call failed (its status and the status's text are printed).
//
//   vexa-host servers | --help
//   vexa-host register LIBRARY | unregister LIBRARY      (prints the server's name)
//   vexa-host SERVER list
//   vexa-host SERVER read DEVICE ITEM [--count N] [--type VT_...]
//   vexa-host SERVER write DEVICE ITEM VALUE[,VALUE...] [--count N] [--type VT_...]
//   vexa-host SERVER advise DEVICE ITEM [ITEM...] [--rate MS] [--updates N] [--on-change] [--count N] [--type VT_...]
//   vexa-host SERVER COMMAND ARGS... ; COMMAND ARGS...
//
// Commands separated by a lone ";" run in order in one session of the server (so a value written to a
// memory of the server can be read back before the server terminates); the first failure ends the run, and
// the failed command and the number of commands skipped are printed.
// SERVER is the name of the server's key in the registry. An ITEM is a configured tag of the device, or
// else an item string that the server validates and creates (with --count elements of --type when given).
// Values of several elements are shown and taken as comma-separated lists. An advise prints every update
// with its time and status text until each item has delivered N updates, or until interrupted when no
// number is given; it fails when not one update succeeded, and ends with the final status of an advise that
// the server ended by itself. A device the server does not list, or one
// whose load failed, is named as such.
#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace qy::host {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

// args excludes the program name. stop, when set by another thread (a signal), ends an advise.
int RunHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const std::atomic<bool>& stop);

}  // namespace qy::host
