#include "servers/serial/velbrin/protocol/optomux_status.h"

#include <array>
#include <utility>

namespace qy::optomux {
namespace {

// The spelling of 32902 ("genereated") is the text hosts have always been shown; it is kept.
constexpr std::array<std::pair<DWORD, std::string_view>, 27> kTexts{{
    {32896, "Power up clear expected."},
    {32897, "The command character was not a legal command character."},
    {32898, "The checksum received by Optomux did not match the expected checksum."},
    {32899, "The received command buffer was too long."},
    {32900, "A non-printable ASCII character was received."},
    {32901, "Not enough characters were received."},
    {32902, "The communication's link genereated a watchdog timeout error."},
    {32903, "The specified limits are invalid."},
    {32904, "The received checksum does not match the expected checksum."},
    {32996, "An unknown Optomux error has occurred."},
    {32997, "An invalid termination character was detected."},
    {32998, "Attempt to write to a read only data type."},
    {32999, "The write value is invalid.  The only valid write value is 0."},
    {33000, "The write value is invalid.  Valid values are 0 and 1."},
    {33001, "The write value is invalid.  Valid values are 0, 1, and 2."},
    {33002, "There is no module or it is incorrectly configured at the specified address."},
    {33003, "The measured value is under range."},
    {33004, "The measured value is over range."},
    {33005, "The device definition is invalid."},
    {33006, "No address specified."},
    {33007, "The device is invalid."},
    {33008, "The device type is invalid."},
    {33009, "The item type is invalid."},
    {33010, "The address is invalid."},
    {33011, "The advise rate is invalid."},
    {33012, "The data type is invalid."},
    {33013, "The item count is invalid."},
}};

}  // namespace

std::string_view OptomuxStatusText(DWORD code) noexcept {
    for (const auto& [number, text] : kTexts) {
        if (number == code) {
            return text;
        }
    }
    // An "N" reply may carry any error code up to FF; one the unit names no text for still reads as what
    // it is rather than as a bare number.
    if (code >= status::kNakBase && code <= status::kNakLast) {
        return "The Optomux unit refused the command with an error code that has no text of its own.";
    }
    return {};
}

}  // namespace qy::optomux
