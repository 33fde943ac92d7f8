/*
 * Finds a status text by the code's distance from the first code of the unit's consecutive range.
 */
#include "servers/serial/hollend/protocol/directnet_status.h"

#include <array>

namespace qy::dnet {
namespace {

// The order must follow the codes in the header: 32898 - 32896 = 2 gives the item count text.
constexpr std::array<std::string_view, 10> kTexts{
    "ASCII is not currently supported.", "Cannot write to a bit.",        "The item count is invalid.",
    "The address is invalid.",           "The device is invalid.",        "No address was specified.",
    "The PLC type is invalid.",          "The data area is invalid.",     "The data type is invalid.",
    "The advise rate is invalid.",
};

}  // namespace

std::string_view DirectNetStatusText(DWORD code) noexcept {
    if (code < status::kAsciiNotSupported || code > status::kRateInvalid) {
        return {};
    }
    return kTexts[code - status::kAsciiNotSupported];
}

}  // namespace qy::dnet
