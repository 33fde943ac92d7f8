#pragma once
// The Modbus unit's own status codes (the unit range of the framework's status numbers), their texts, and
// the mapping of a slave's exception codes to them. Shared by every server and configuration library that
// speaks Modbus, so that a code means the same thing and reads the same everywhere. Pure data: thread-safe.
#include <string_view>

#include "platform/win32/types.h"

namespace qy::modbus {

namespace status {
constexpr DWORD kBitCountNotOne = 32896;
constexpr DWORD kBitsNotOnByteBoundary = 32897;
constexpr DWORD kAddressInvalid = 32898;
constexpr DWORD kTransferTooLarge = 32899;
constexpr DWORD kBcdTypeRefused = 32900;
constexpr DWORD kReferenceInvalid = 32901;
constexpr DWORD kFormatInvalid = 32902;
constexpr DWORD kNarrowerThanRegister = 32903;
constexpr DWORD kRegisterTypeRefused = 32904;
constexpr DWORD kIllegalFunction = 32905;       // exception 1
constexpr DWORD kIllegalDataAddress = 32906;    // exception 2
constexpr DWORD kIllegalDataValue = 32907;      // exception 3
constexpr DWORD kSlaveDeviceFailure = 32908;    // exception 4
constexpr DWORD kSlaveDeviceBusy = 32909;       // exception 6
constexpr DWORD kMemoryParityError = 32910;     // exception 8
constexpr DWORD kNegativeAcknowledge = 32911;   // exception 7
constexpr DWORD kBadCrc = 32912;
constexpr DWORD kBeyondAddressRange = 32915;
// The codes a server may give texts of its own (ModbusServerTexts).
constexpr DWORD kServerOwnFirst = 32912;
constexpr DWORD kServerOwnLast = 32914;
}  // namespace status

// The text of one of the codes above; empty for a code the unit has no text for (32913, 32914, and every
// code outside 32896-32915).
std::string_view ModbusStatusText(DWORD code) noexcept;

// The texts a server gives codes 32912 to 32914 in place of the unit's, each by its offset from 32912: the
// serial server's line faults (its CRC text), or a server on a network library whose transport has no CRC
// (its routing-path faults). An empty text keeps the unit's text (or none).
struct ModbusServerTexts {
    std::string_view own[status::kServerOwnLast - status::kServerOwnFirst + 1];
};
// ModbusStatusText with own's texts in force for 32912 to 32914 (a distinct name: servers take the plain
// one by its address).
std::string_view ModbusStatusTextWith(DWORD code, const ModbusServerTexts& own) noexcept;

// A slave's exception code as a status: 1-4, 6, 7 and 8 have codes of their own; any other (5, an
// acknowledgement that carries no data, included) is a device fault, 32826.
DWORD MapModbusException(BYTE exceptionCode) noexcept;

}  // namespace qy::modbus
