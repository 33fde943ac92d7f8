/*
 * Looks a status code up in one constant table and hands the matching sentence to the program's
 * error string. BridgeText does the search and SetHostErrorText builds on it, so both agree on
 * which codes have wording. The table is never written, so lookups from several threads need no
 * lock.
 */
#include "bridges/brannock/bridge_texts.h"

#include <utility>

#include "bridges/hostforms/host_forms.h"

namespace qy::bridges {
namespace {

// Rows are keyed by their own code, not by position, so the jump from 13 to 32801 needs no filler
// and a row can be added without shifting the others. The views point at string literals, which
// live as long as the program.
constexpr std::pair<std::int32_t, std::string_view> kTexts[] = {
    {6, "Invalid procedure call!  One or more NULL input parameters."},
    {7, "The server name may be invalid or you may not have the necessary permissions to access the system "
        "registry."},
    {8, "Cannot unload the specified server dll, no server dll has been loaded."},
    {9, "The specified server does not support the required interface."},
    {10, "Failed to load the requested server dll."},
    {11, "The registered path for the server is invalid."},
    {12, "Could not access/read a valid active moxl file from the system registry."},
    {13, "MOXL Results : No data registered."},
    {32801, "An invalid I/O point was specified."},
    {32802, "An invalid completion was specified."},
    {32803, "An invalid task ID was specified."},
    {32804, "An invalid WZ Handle was specified."},
    {32805, "An invalid status code was specified."},
    {32806, "An unknown WZType was specified."},
    {32807, "A task buffer overflow occurred."},
    {32808, "The WZK server has not been initialized."},
    {32809, "The WZK server has already been initialized."},
    {32810, "The WZK server initialization has failed."},
    {32811, "The WZK server is shutdown."},
    {32812, "The specified tag name was not found."},
    {32814, "The I/O point is in use."},
    {32815, "The completion is in use."},
    {32816, "The task is still pending."},
    {32817, "The specified attribute is unknown."},
    {32818, "The attribute is not a property of the specified object."},
    {32819, "The I/O point definition string is not valid."},
    {32820, "The I/O point is read only."},
    {32821, "The I/O point is write only."},
    {32822, "The type conversion is not supported for the specified I/O point."},
    {32823, "The I/O operation has failed."},
    {32824, "The I/O point specified is too large."},
    {32825, "The type coversion failed."},  // sic: programs match this wording
    {32826, "The device has faulted."},
    {32827, "The device is offline."},
    {32828, "The timeout period has expired."},
    {32829, "The network communication has failed."},
    {32830, "The network connection has failed."},
    {32831, "The MOXL server is not configured or could not be found."},
    {32832, "MOXL server initialization failed."},
    {32833, "The server has not been configured or could not be found."},
    {32834, "There are no configured devices for the server."},
    {32835, "Memory allocation has failed."},
    {32836, "An unrecoverable operating system error has occurred."},
    {32837, "The WZK operation is not implemented."},
    {32838, "An unrecoverable WZK server internal error has occurred."},
    {32839, "An unknown error condition has occurred."},
};

}  // namespace

// Scans from the top and returns the first match, so a second row with the same code would never
// be seen. Code 32813 passes both 32812 and 32814, matches nothing and runs off the end.
std::optional<std::string_view> BridgeText(std::int32_t code) {
    for (const auto& [id, text] : kTexts) {
        if (id == code) return text;
    }
    // An empty optional keeps "no message" distinct from any text, which lets the caller leave the
    // error string alone.
    return std::nullopt;
}

std::int32_t SetHostErrorText(std::int32_t code, GnHandle error) {
    const auto text = BridgeText(code);
    // Both checks come before the copy: the optional is dereferenced only when it holds a text,
    // and a null handle never reaches CopyToHostString. A code without wording and a null handle
    // give the same result, so callers cannot tell them apart.
    if (!text || error == nullptr) return kTextResizeRefused;
    return CopyToHostString(*text, error);
}

}  // namespace qy::bridges
