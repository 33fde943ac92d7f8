/*
 * Turns the network library's status numbers into server codes, and server codes into texts, by
 * linear search of two constant tables. One table is keyed by library status and holds that
 * status's code and text. The other is keyed by code and holds the texts that belong to no single
 * library status. A caller passes the result of a library call to MapNetlibStatus, and the code it
 * gets back can go to ModbusPlusStatusText for its wording. The tables are compile-time constants,
 * so the two functions need no lock and no order of calls.
 */
#include "servers/vendor/modbus-plus/protocol/modbus_plus_status.h"

#include <algorithm>
#include <array>
#include <utility>

#include "framework/base/status_codes.h"

namespace qy::modbusplus {

namespace {

// One row serves both directions: MapNetlibStatus searches by netlib and ModbusPlusStatusText by
// code. Both values have to stay unique in the table, because the first match wins and a second
// row with the same value would not be reached.
struct NetlibEntry {
    std::int32_t netlib;
    DWORD code;
    std::string_view text;
};

// The library's statuses with a code and text of their own, by status. 5 is the framework's time-out and
// reads as the framework has it.
constexpr std::array<NetlibEntry, 27> kNetlib{{
    {1, 32916, "Bad send or status buffer size."},
    {3, 32917, "Invalid NetBIOS command."},
    {5, qy::status::kTimeout, {}},
    {6, 32918, "Receive buffer not big enough."},
    {8, 32919, "Bad value in NCB_LSN."},
    {9, 32920, "LAN card doesn't have enough memory."},
    {10, 32921, "This session is closed."},
    {11, 32922, "Command has been canceled."},
    {13, 32923, "Name already exists for this PC."},
    {14, 32924, "Local name table is full."},
    {15, 32925, "Can't delete name - used in session."},
    {17, 32926, "Local session table is full."},
    {18, 32927, "Remote PC not listening for call."},
    {19, 32928, "Bad value in NCB_NUM field."},
    {20, 32929, "No answer to CALL or no such remote."},
    {21, 32930, "No such name in local name table."},
    {22, 32931, "Name is in use elsewhere on network."},
    {23, 32932, "Name incorrectly deleted."},
    {24, 32933, "Session aborted abnormally."},
    {25, 32934, "Two or more identical names in use."},
    {26, 32942, "Bad NetBIOS packet on network."},
    {33, 32935, "Network card is busy."},
    {34, 32936, "Too many NetBIOS commands queued."},
    {35, 32937, "Bad or unknown adapter number."},
    {36, 32938, "Command finished while canceling."},
    {38, 32939, "Command can't be canceled."},
    {255, status::kStillProcessing, "Still processing command."},
}};

// Both bounds are inclusive. No row of kNetlib lies between them, and one added there would have
// no effect on the mapping, since the range is tested before the table. Status 255 lies above the
// range and so still reaches its row.
constexpr std::int32_t kFirstHardwareStatus = 40;
constexpr std::int32_t kLastHardwareStatus = 253;

// The server's texts besides the library's: the item checks and exception replies in this server's own
// wording (not the serial unit's), the routing-path faults in place of the serial line's, and the library's
// hardware error, which stands for a range of statuses.
constexpr std::array<std::pair<DWORD, std::string_view>, 21> kOwnTexts{{
    {32896, "Items must have an item count of one when accessing a single bit."},
    {32897, "Items must have an address on a byte boundary when accessing bit arrays."},
    {32898, "The items physical address is invalid."},
    {32899, "The address, data type, and item count require the block transfer of more bytes than the slave "
            "device supports."},
    {32900, "The data type is not supported for items with BCD data formats."},
    {32901, "The Modbus reference specified is invalid."},
    {32902, "The data format specified is invalid."},
    {32903, "The specifed data type is smaller than the device's register width."},
    {32904, "The specified data type is not supported for items that reference register memory."},
    {32905, "The function code received by the slave device is not an allowable action."},
    {32906, "The data address received by the slave is not an allowable address."},
    {32907, "A data value sent/read from the device is not an allowable value."},
    {32908, "An unrecoverable error occurred while the slave was attempting to perform the requested action."},
    {32909, "The slave is involved in processing a long-duration program command."},
    {32910, "The slave attempted to read extended memory, but detected a parity error in the memory."},
    {32911, "The device cannot perform the program function received in the query."},
    {status::kPathEmpty, "Device transaction path is empty."},
    {status::kPathType, "Device transaction path type invalid.(DM only)"},
    {status::kPathRoute, "Device transaction path route invalid."},
    {32915, "The Address, Item Count, and Data Type, combine to exceed the maximum range of addressable data. "
            "(1 to 65,536)"},
    {status::kHardwareError, "Hardware error."},
}};

}  // namespace

// For example, 11 gives 32922 from the table, 100 gives the hardware error by its range, and 2,
// which has no row, gives the general failure, as does a negative status.
DWORD MapNetlibStatus(std::int32_t netlibStatus) noexcept {
    if (netlibStatus == 0) return qy::status::kSuccess;
    if (netlibStatus >= kFirstHardwareStatus && netlibStatus <= kLastHardwareStatus) return status::kHardwareError;
    // The statuses have gaps (2, 4, 7 and 12 are absent), so the table is searched rather than
    // indexed.
    const auto found = std::find_if(kNetlib.begin(), kNetlib.end(),
                                    [netlibStatus](const NetlibEntry& e) { return e.netlib == netlibStatus; });
    return found != kNetlib.end() ? found->code : qy::status::kGeneralFailure;
}

// The view returned points at a string literal and stays valid for the life of the program. An
// empty view means the code has no text here.
std::string_view ModbusPlusStatusText(DWORD code) noexcept {
    for (const auto& [number, text] : kOwnTexts) {
        if (number == code) return text;
    }
    // The hardware error, 32940, lies inside these bounds but has no row in kNetlib; it was
    // already answered from kOwnTexts above. The time-out row's code lies outside the bounds, and
    // its text is empty in the table too.
    if (code < status::kNetlibFirst || code > status::kNetlibLast) return {};
    // Codes do not follow the order of the rows (status 26 has 32942, between 32934 and 32935), so
    // this search goes through the rows as well.
    const auto found =
        std::find_if(kNetlib.begin(), kNetlib.end(), [code](const NetlibEntry& e) { return e.code == code; });
    return found != kNetlib.end() ? found->text : std::string_view();
}

}  // namespace qy::modbusplus
