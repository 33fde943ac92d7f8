/*
 * Converts toolkit results to server status codes, and looks up the message text of a code. The
 * code number is the only link between the two steps: what MapToolkitResult returns can be passed
 * to StatusText. Three of those codes, 0, 32800 and 32828, have no row in the text table, so their
 * lookup comes back empty.
 */
#include "servers/ge-ethernet/durnholt/protocol/ge_status.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qy::ge {
namespace {

// Shared by result 4 and by unrecognised results, so the status alone does not tell them apart.
constexpr DWORD kGeneralFailure = 32800;
constexpr DWORD kTimeout = 32828;

// The texts as the server has always served them, spelling included; 32900 and 32901 have no code that
// returns them.
constexpr std::array<std::pair<DWORD, std::string_view>, 26> kTexts{{
    {32896, "The item data type must be VT_UI2 for CPU TYPE reads."},
    {32897, "The item count for CPU TYPE reads must be one."},
    {32898, "The item data type must be VT_UI2 for STATE reads."},
    {32899, "The item count for STATE reads must be one."},
    {32900, "The item data type must be VT_R8 for CPU TYPE reads."},
    {32901, "The item count for DATE reads must be one."},
    {32902, "The requested access data type is not yet supported."},
    {32903, "The specified item offset is out of range."},
    {32904, "The data type specifed is not supported for the select access data type."},
    {32905, "Status of request is OK."},
    {32906, "A pointer to a string parameter was NULL when that is not allowed."},
    {32907, "The dev_name parameter specifies an unknown device."},
    {32908, "The port_name specifies a protocol which is invalid."},
    {32909, "The address list identifier does not specify an address list known to the toolkit."},
    {32910, "The maximum number of sessions has already been reached."},
    {32911, "The maximum number of outstanding requests has already been made."},
    {32912, "The maximum number of address lists have already been defined."},
    {32913, "The toolkit was unable to allocate a buffer."},
    {32914, "The Session ID specified referred to an invalid session."},
    {32915, "The parameter was set to a value that is not supported by the toolkit."},
    {32916, "An error has occurred in the Host Driver which underneath the toolkit."},
    {32917, "The session has been terminated."},
    {32918, "The port_name parameter does not identify a known or supported local virtual port."},
    {32919, "An attempt was made to read more data than the maximum allowed."},
    {32920, "Connection up."},
    {32921, "Connection failed."},
}};

}  // namespace

DWORD MapToolkitResult(long result) noexcept {
    switch (result) {
        // Success is toolkit result 3, not 0: result 0 becomes the non-zero 32905.
        case 3: return 0;
        case 4: return kGeneralFailure;
        case 0: return status::kToolkitOk;
        case 1: return status::kConnectionUp;
        case 2: return status::kConnectionFailed;
        case -9: return kTimeout;
        case -8: return status::kNoBuffer;
        default: break;
    }
    // Relies on the status constants being consecutive in this order: -3 gives 32906 + 2 = 32908,
    // and -7 gives 32912.
    if (result >= -7 && result <= -1) {
        return static_cast<DWORD>(status::kNullParameter + (-1 - result));
    }
    // A second run is needed because -9 has no code in the sequence: -8 is 32913 and -10 is 32914.
    // Here -13 gives 32914 + 3 = 32917.
    if (result >= -15 && result <= -10) {
        return static_cast<DWORD>(status::kInvalidSession + (-10 - result));
    }
    return kGeneralFailure;
}

std::string_view StatusText(DWORD code) noexcept {
    const auto* found = std::find_if(kTexts.begin(), kTexts.end(), [code](const auto& e) { return e.first == code; });
    // The views point at string literals, so they stay valid for the life of the program. For an
    // unknown code the view's data() is null, so test for empty before using it as a C string.
    return found == kTexts.end() ? std::string_view{} : found->second;
}

}  // namespace qy::ge
