#pragma once
// The Modbus Plus server's own codes: the routing-path faults and the network library's statuses, their
// texts beside the Modbus unit's, and the mapping of a library status to a code. Pure data: thread-safe.
#include <cstdint>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::modbusplus {

namespace status {
constexpr DWORD kPathEmpty = 32912;
constexpr DWORD kPathType = 32913;
constexpr DWORD kPathRoute = 32914;
constexpr DWORD kNetlibFirst = 32916;  // the library's statuses with a code of their own: 32916 to 32942
constexpr DWORD kHardwareError = 32940;
constexpr DWORD kStillProcessing = 32941;
constexpr DWORD kNetlibLast = 32942;
}  // namespace status

// A netlib status as a server code: 0 for 0, 5 the framework's time-out (32828), the statuses of the
// library's table their own codes, 40 to 253 the hardware error (32940), any other status 32800.
DWORD MapNetlibStatus(std::int32_t netlibStatus) noexcept;

// The server's text of a code: the library's statuses, and the item checks, exception replies and routing-path
// faults of 32896-32915 in this server's wording; empty for any other code (32828 and 32827 are the
// framework's).
std::string_view ModbusPlusStatusText(DWORD code) noexcept;

}  // namespace qy::modbusplus
