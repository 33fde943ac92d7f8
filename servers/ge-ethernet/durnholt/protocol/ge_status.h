#pragma once
// The server's own status codes, their message texts, and how a toolkit result becomes a status.
// Pure data: thread-safe.
#include <string_view>

#include "platform/win32/types.h"

namespace qy::ge {

namespace status {
constexpr DWORD kCpuTypeNeedsUi2 = 32896;
constexpr DWORD kCpuTypeCountNotOne = 32897;
constexpr DWORD kStateNeedsUi2 = 32898;
constexpr DWORD kStateCountNotOne = 32899;
constexpr DWORD kDateNotSupported = 32902;
constexpr DWORD kOffsetOutOfRange = 32903;
constexpr DWORD kTypeNotForAccess = 32904;
constexpr DWORD kToolkitOk = 32905;             // toolkit result 0
constexpr DWORD kNullParameter = 32906;         // -1
constexpr DWORD kUnknownDevice = 32907;         // -2
constexpr DWORD kInvalidProtocol = 32908;       // -3
constexpr DWORD kUnknownAddressList = 32909;    // -4
constexpr DWORD kNoFreeSession = 32910;         // -5
constexpr DWORD kTooManyRequests = 32911;       // -6
constexpr DWORD kTooManyAddressLists = 32912;   // -7
constexpr DWORD kNoBuffer = 32913;              // -8
constexpr DWORD kInvalidSession = 32914;        // -10
constexpr DWORD kUnsupportedParameter = 32915;  // -11
constexpr DWORD kHostDriverError = 32916;       // -12
constexpr DWORD kSessionTerminated = 32917;     // -13
constexpr DWORD kUnknownPort = 32918;           // -14
constexpr DWORD kTooMuchData = 32919;           // -15
constexpr DWORD kConnectionUp = 32920;          // 1
constexpr DWORD kConnectionFailed = 32921;      // 2
}  // namespace status

// Toolkit results the server acts on.
namespace toolkit {
constexpr long kDone = 3;
constexpr long kFailed = 4;
constexpr long kConnectionUp = 1;
constexpr long kTimedOut = -9;
constexpr long kHostDriverError = -12;
constexpr long kInvalidSession = -10;
constexpr long kSessionTerminated = -13;
}  // namespace toolkit

// The status of a toolkit result: 3 (done) 0, 4 (failed) 32800, -9 (timed out) 32828, every other result
// of the toolkit its code from 32905 to 32921, anything else 32800.
//
// A host driver error (-12) always gives 32916. The toolkit's driver status behind it is a transport or
// controller detail (a socket error, a refusal code, 43 for a reply cut short) whose values overlap the
// toolkit's own results: looked up among them, a driver status of 3 would report a failed request as done.
DWORD MapToolkitResult(long result) noexcept;

// The text of a code of the server; empty when it has none.
std::string_view StatusText(DWORD code) noexcept;

}  // namespace qy::ge
