#pragma once
// The texts of the Allen-Bradley server that name data: the PLC type of a device address text, the item
// address and its parse, the PLC data type an item is transferred as, the definition text handed to dtl32.dll
// and a grouped read's block address. Pure functions: thread-safe; every text from the configuration database
// is outside input and is read bounded.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::ab {

enum PlcType : LONG { kPlcUnknown = 0, kPlc2 = 1, kPlc3 = 2, kPlc5 = 3, kPlc5250 = 4, kSlc500 = 5 };
enum FileType : LONG { kFileNone = 0, kFileA = 1, kFileB = 2, kFileD = 3, kFileF = 4, kFileN = 5, kFileI = 6, kFileO = 7 };

// The OLE Automation types this server names.
namespace vt {
constexpr VARTYPE kEmpty = 0, kI2 = 2, kI4 = 3, kR4 = 4, kR8 = 5, kBool = 11, kI1 = 16, kUI1 = 17, kUI2 = 18,
                  kUI4 = 19, kInt = 22, kUInt = 23;
}

// A parsed item address; -1 means absent (file type 0 when the address was not understood).
struct ABAddress {
    LONG fileType = kFileNone;
    LONG fileNumber = -1;
    LONG element = -1;
    LONG bit = -1;
    bool operator==(const ABAddress&) const = default;
};

// The code of the third comma-separated field of a device address text, blanks trimmed and any case:
// "PLC2" 1, "PLC3" 2, "PLC5" 3, "PLC5250" 4, "SLC500" 5, anything else (a missing field too) 0.
LONG ParsePLCType(std::string_view deviceAddress);

// The item address as the server reads it: only PLC-5 and SLC-500 addresses are parsed. A digit run longer
// than a 32-bit value saturates at 2,147,483,647, so no run overflows; an address that does not parse is not
// refused here (dtl32.dll refuses its definition).
ABAddress ParseABAddress(LONG plcType, std::string_view address);

// The PLC data type dtl32.dll transfers for an item (VT_EMPTY when there is none).
VARTYPE DefaultABVarType(VARTYPE itemType, LONG plcType, LONG fileType);

// The type name of a PLC data type in a definition: "WORD", "LONG", "UWORD", "FLOAT" or "RAW".
const char* DefinitionTypeName(VARTYPE plcDataType);

// The element count of a definition: halved, an odd count taking one more, for VT_I1 and VT_UI1 (two
// characters to a 16-bit element).
DWORD DefinitionCount(DWORD itemCount, VARTYPE plcDataType);

// "<address as stored>,<count>,<type name>,MODIFY,<device address text with its driver index>".
std::string DefinitionText(std::string_view address, DWORD itemCount, VARTYPE plcDataType,
                           std::string_view deviceAddressWithDriver);

// The device address text as handed to the library once the device's driver is open: ",<index>" appended.
std::string DeviceAddressWithDriver(std::string_view deviceAddress, LONG driverIndex);

// A grouped read's block address: "<letter><file>:<first>" for A, B, D, F and N; for I and O "<letter>:<slot>",
// or "<letter>:<slot>.<element>" when an element is given (element >= 0). Empty for file type 0 or another.
std::string FormatABAddress(LONG fileType, LONG fileNumber, LONG element);

// The access ValidateIOPoint reports for an address's file: 0 (read only) for I, 1 for O, 2 otherwise.
DWORD AccessOfFile(LONG fileType);

// What ValidateIOPoint answers for an address on a device of plcType: the PLC data type of an item given no
// VARTYPE (VT_EMPTY for an address that does not parse: syntax is not checked here, dtl32.dll refuses the
// definition later) and the access of its file.
struct ABItemCheck {
    VARTYPE type = vt::kEmpty;
    DWORD access = 2;
    bool operator==(const ABItemCheck&) const = default;
};
ABItemCheck CheckABItem(LONG plcType, std::string_view address);

// The bytes of one element of a PLC data type: 1 for VT_I1 and VT_UI1, 2 for VT_I2 and VT_UI2, 4 for VT_I4,
// VT_R4 and VT_UI4; 0 for VT_EMPTY ("RAW": no size is known) and every other type.
DWORD PlcElementBytes(VARTYPE plcDataType);

// The parts of a device address text as the configuration library stores it (column 3 of a Devices row).
struct DeviceAddressFields {
    std::string connection;  // "LOCAL", "OFFLINK", "PIGATEWAY", "DF1MASTER", or empty for "- none -"
    std::string bridge, link, gateway, pushwheel, module, channel, ethernetStation;
    bool ka = false;  // 1785-KA addressing
    std::string station;  // octal digits as typed
    std::string plcType;  // "PLC5", ...
};
std::string FormatDeviceAddress(const DeviceAddressFields& fields);

}  // namespace qy::ab
