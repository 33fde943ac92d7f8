/*
 * A status code is turned into display text by a linear search of a constant table, with one
 * shared text for reply error numbers that have no row.
 */
#include "servers/serial/quarnel/protocol/s5_status.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qy::s5 {
namespace {

// The size must follow the rows: too many do not compile, too few leave trailing pairs of code 0
// and empty text.
constexpr std::array<std::pair<DWORD, std::string_view>, 16> kTexts{{
    {32897, "Unexpected response from device. May be using wrong protocol."},
    {32898, "Unrecognized error code in reply telegram."},
    {32899, "Could not write to the serial port. "},
    {32900, "No response from the device. "},
    {32901, "Failed block check character comparison. "},
    {32906, "General reply telegram error."},
    {32916, "Access not permissible or not enabled to the memory type and/or memory location."},
    {32918, "General error in RK 512 telegram format."},
    {32922, "Error in command byte of RK 512 telegram. Byte should be either 'A' or 'E'."},
    {32924, "Tried to send system command XM. "},
    {32926, "Data block error. "},
    {32928, "General error in RK 512 telegram format."},
    {32948, "Device reports that the SYNCH function block has not been successfully called on the device."},
    {32956, "Device reports that the data block requested has been disabled by coordination flags."},
    {32958, "General error in RK 512 telegram format."},
    {32960, "Synchronization error."},
}};

}  // namespace

std::string_view SiemensStatusText(DWORD code) noexcept {
    const auto* found = std::find_if(kTexts.begin(), kTexts.end(), [code](const auto& e) { return e.first == code; });
    if (found != kTexts.end()) {
        // The view points at a string literal, so it stays valid for the life of the program.
        return found->second;
    }
    // A reply's error number without a text of its own reads as the unit's text for an unrecognised one.
    if (code > status::kReplyError && code <= ReplyErrorStatus(0xFF)) {
        // The recursion ends after one step as long as the fallback code keeps its own row in
        // kTexts.
        return SiemensStatusText(status::kUnrecognizedReplyError);
    }
    // An empty view tells the caller that the code has no text here.
    return {};
}

}  // namespace qy::s5
