/*
 * Translates between three numberings: status codes to texts, a slave's exception bytes to status
 * codes, and a server's own texts laid over the shared ones. ModbusStatusTextWith tries the
 * server's text first and falls back to ModbusStatusText, which searches one constant table.
 * Nothing here fails; an unknown code yields an empty text and an unknown exception a general
 * device fault.
 */
#include "servers/serial/modbus/modbus_status.h"

#include <array>
#include <utility>

#include "framework/base/status_codes.h"

namespace qy::modbus {

namespace {

// The size is spelled out, so a new entry needs the 18 raised as well. The texts are string
// literals, so views of them stay valid for the whole run.
constexpr std::array<std::pair<DWORD, std::string_view>, 18> kTexts{{
    {status::kBitCountNotOne, "Items must have an item count of one when accessing a single bit."},
    {status::kBitsNotOnByteBoundary,
     "Items must have an address on a byte boundary when accessing multiple bit-values"},
    {status::kAddressInvalid, "The items physical address is invalid."},
    {status::kTransferTooLarge,
     "The address, data type, and/or item count require the block transfer of more registers or coils in a "
     "single transaction than the slave device allows."},
    {status::kBcdTypeRefused, "The data type you specified is not supported for items with BCD data formats."},
    {status::kReferenceInvalid, "The Modbus reference you specified is invalid."},
    {status::kFormatInvalid, "The data format you specified is invalid."},
    {status::kNarrowerThanRegister, "The item you specified is smaller than the register width of the device."},
    {status::kRegisterTypeRefused,
     "The data type you specified is not supported for items that access register memory."},
    {status::kIllegalFunction, "The function code the slave device received is not an allowable action."},
    {status::kIllegalDataAddress, "The data address the slave received is not an allowable address."},
    {status::kIllegalDataValue, "A data value sent/read from the device is not an allowable value."},
    {status::kSlaveDeviceFailure,
     "An unrecoverable error occurred while the slave was attempting to perform the requested action."},
    {status::kSlaveDeviceBusy, "The slave is involved in processing a long-duration program command."},
    {status::kMemoryParityError,
     "The slave attempted to read extended memory, but detected a parity error in the memory."},
    {status::kNegativeAcknowledge, "The device cannot perform the program function it received in the query."},
    {status::kBadCrc, "Invalid CRC."},
    {status::kBeyondAddressRange,
     "The Address, Item Count, and Data Type, combine to exceed the maximum range of addressable data. (1 to "
     "65536)"},
}};

}  // namespace

std::string_view ModbusStatusText(DWORD code) noexcept {
    // A linear search by code, so the table's order does not matter and gaps such as 32913 simply
    // find nothing.
    for (const auto& [number, text] : kTexts) {
        if (number == code) {
            return text;
        }
    }
    return {};
}

std::string_view ModbusStatusTextWith(DWORD code, const ModbusServerTexts& own) noexcept {
    // The range test must come before the indexing: 32912 to 32914 map to own[0] to own[2], and a
    // lower code would wrap around in the unsigned subtraction. With an empty own text, 32912
    // still reads "Invalid CRC." while 32913 stays empty.
    if (code >= status::kServerOwnFirst && code <= status::kServerOwnLast &&
        !own.own[code - status::kServerOwnFirst].empty()) {
        return own.own[code - status::kServerOwnFirst];
    }
    return ModbusStatusText(code);
}

// Spelled out case by case because the numbers do not run in parallel: 4 gives 32908, 6 gives
// 32909, but 7 gives 32911 and 8 gives 32910.
DWORD MapModbusException(BYTE exceptionCode) noexcept {
    switch (exceptionCode) {
        case 1: return status::kIllegalFunction;
        case 2: return status::kIllegalDataAddress;
        case 3: return status::kIllegalDataValue;
        case 4: return status::kSlaveDeviceFailure;
        case 6: return status::kSlaveDeviceBusy;
        case 7: return status::kNegativeAcknowledge;
        case 8: return status::kMemoryParityError;
        default: return qy::status::kDeviceFaulted;
    }
}

}  // namespace qy::modbus
