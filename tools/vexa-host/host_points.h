#pragma once
// The items the host works with (a configured tag or an item string of a device), and how it reports the
// outcome of a call: a value line with its time and status text, or the failed call with its status.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hosts/binding/server_binding.h"

namespace qy::host {

// How an item string is made: its element count and type. Either given makes the item an item string
// (never a configured tag); a type not given is the one ValidateIOPoint reports.
struct ItemShape {
    std::optional<DWORD> count;
    std::optional<VARTYPE> type;

    bool Given() const { return count || type; }
};

// One item the host works with: its handle, type, element count and data size.
struct Point {
    std::string device;
    std::string item;
    ItemShape shape;
    DWORD handle = 0;
    VARTYPE type = 0;
    DWORD count = 0;
    DWORD size = 0;
};

// Takes --count N and --type VT_... at args[i] into shape, advancing i past the value; false (with why) when
// args[i] is one of them with a missing or bad value; nullopt when args[i] is neither.
std::optional<bool> TakeShapeOption(const std::vector<std::string>& args, std::size_t& i, ItemShape& shape,
                                    std::string& why);

// A configured tag first (unless a shape is given); else the item string made with CreateIOPoint, of the
// shape's type when it gives one (without asking ValidateIOPoint), else of the type ValidateIOPoint reports. Fills the handle, type, count and data size; on failure
// failedCall names the call that failed.
DWORD OpenPoint(ServerBinding& server, Point& point, std::string& failedCall);
// OpenPoint, and a type whose values the host can show: kExitDone, else the exit code with the reason
// printed on err (an unknown device or one that did not load is named as such).
int OpenForIo(ServerBinding& server, const std::string& serverName, Point& point, std::ostream& err);

// Prints the failed call with its status and the server's text for it; returns kExitFailed.
int Failed(const ServerBinding& server, std::ostream& err, const std::string& call, DWORD status);
// "status N (text)".
std::string StatusText(const ServerBinding& server, DWORD status);
// One line: time, device, item, every element of the value (or "-" when the status is not 0), status text.
void PrintValue(std::ostream& out, const ServerBinding& server, const Point& point, const std::vector<BYTE>& data,
                double time, DWORD status);

}  // namespace qy::host
