/*
 * Translates a controller's end code into a status number and a status number into readable text.
 * The two steps share their ranges: EndCodeStatus produces the numbers, and HostLinkStatusText
 * calls it again to find the limits within which a missing text is replaced by a general one. Both
 * are stateless and can be called in any order.
 */
#include "servers/serial/baskel/protocol/hostlink_status.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qy::hostlink {
namespace {

// Searched from the front by code, so order is free but the first of two equal codes would win.
// The array size must follow the number of rows: a size too large would add rows with code 0 and
// empty text.
constexpr std::array<std::pair<DWORD, std::string_view>, 39> kTexts{{
    {32896, "An incorrect number of bytes was read from the com port"},
    {32897, "This command is not recognized by the PLC or the data area is not supported."},
    {32898, "The specified data type is not supported for the data area specified"},
    {32899, "A frame check sequence error has occured"},
    {32909, "A name must be specified in the name field"},
    {32910, "The data entered is not in the correct range."},
    {32911, "The device definition is invalid."},
    {32997, "Not executable in RUN mode"},
    {32998, "Not executable in MONITOR mode"},
    {32999, "Not executable with PROM mounted"},
    {33000, "Address over (data overflow)"},
    {33001, "I/O REGISTER capacity exeeded (no registration made), I/O READ unexecutable"},
    {33007, "Not executable in PROGRAM mode"},
    {33008, "Not executable with PROM mounted"},
    {33009, "Not executable in LOCAL mode"},
    {33012, "Parity error"},
    {33013, "Framing error"},
    {33014, "Overrun"},
    {33015, "FCS error"},
    {33016, "Format error (parameter length error)"},
    {33017, "Entry number data error (parameter error, data code error, data length error)"},
    {33018, "Instruction not found"},
    {33020, "Frame length error"},
    {33021, "Not executable (due to unexecutable error clear, non-registration of I/O table, etc.)"},
    {33028, "I/O table generation impossible (unrecognized Remote I/O Unit, word over, duplication of Optical "
            "Transmitting I/O Unit)"},
    {33056, "Aborted due to parity error in transmit data"},
    {33057, "Aborted due to framing error in transmit data"},
    {33058, "Aborted due to overrun in transmit data"},
    {33060, "Aborted due to format error in transmit data"},
    {33061, "Aborted due to entry number data error in transmit data"},
    {33064, "Aborted due to frame length error in transmit data"},
    {33072, "Not executable because the program area is not 16 kbytes"},
    {33096, "The device is invalid."},
    {33097, "No item address was specified."},
    {33098, "The item address is invalid."},
    {33099, "The item address bit value is invalid."},
    {33100, "The item data area is invalid."},
    {33101, "The item count is invalid."},
    {33102, "The item advise rate is invalid."},
}};

}  // namespace

DWORD EndCodeStatus(unsigned endCode) noexcept {
    // For example 0x13 is 19 and gives 33015, "FCS error"; the top of the range, 0x20, gives
    // 33028.
    if (endCode >= 0x01 && endCode <= 0x20) {
        return 32996 + endCode;
    }
    // The smaller offset closes most of the gap between the ranges: 0xA0 is 160 and gives 33056,
    // 0xB0 gives 33072, still below the item codes that start at 33096.
    if (endCode >= 0xA0 && endCode <= 0xB0) {
        return 32896 + endCode;
    }
    return status::kEndCodeUnknown;
}

std::string_view HostLinkStatusText(DWORD code) noexcept {
    const auto* found = std::find_if(kTexts.begin(), kTexts.end(), [code](const auto& e) { return e.first == code; });
    if (found != kTexts.end()) {
        return found->second;
    }
    // Every end code lands in one of these ranges (EndCodeStatus); those without a text of their own, and
    // the unknown ones, still read as the controller's refusal.
    if ((code >= status::kEndCodeUnknown && code <= EndCodeStatus(0x20)) ||
        (code >= EndCodeStatus(0xA0) && code <= EndCodeStatus(0xB0))) {
        // End code 0x06, for example, becomes 33002, which has no row in the table. Numbers
        // between the two ranges, such as 33040, do not come from an end code and fall through to
        // the empty text.
        return "The PLC refused the command with an end code that has no text of its own";
    }
    return {};
}

}  // namespace qy::hostlink
