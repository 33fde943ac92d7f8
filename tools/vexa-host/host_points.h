#pragma once
// The items the host works with (a configured tag or an item string of a device), and how it reports the
// outcome of a call: a value line with its time and status text, or the failed call with its status.
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/vexa-host/server_binding.h"

namespace qy::host {

// One item the host works with: its handle, type and data size.
struct Point {
    std::string device;
    std::string item;
    DWORD handle = 0;
    VARTYPE type = 0;
    DWORD size = 0;
};

// A configured tag first; else the item string as ValidateIOPoint types it, made with CreateIOPoint. Fills
// the handle, type and data size; on failure failedCall names the call that failed.
DWORD OpenPoint(ServerBinding& server, Point& point, std::string& failedCall);
// OpenPoint, and a type whose values the host can show: kExitDone, else the exit code with the reason
// printed on err.
int OpenForIo(ServerBinding& server, Point& point, std::ostream& err);

// Prints the failed call with its status and the server's text for it; returns kExitFailed.
int Failed(const ServerBinding& server, std::ostream& err, const std::string& call, DWORD status);
// "status N (text)".
std::string StatusText(const ServerBinding& server, DWORD status);
// One line: time, device, item, value (or "-" when the status is not 0), status text.
void PrintValue(std::ostream& out, const ServerBinding& server, const Point& point, const std::vector<BYTE>& data,
                double time, DWORD status);

}  // namespace qy::host
