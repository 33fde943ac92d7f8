#pragma once
// The S5 unit's own status codes and their texts. A controller's reply telegram carries an error number n;
// its status is 32906 + n (any n from 1 to 255 lands in the unit's range, never on a framework code). Texts
// keep their trailing blanks. Pure data: thread-safe.
#include <string_view>

#include "platform/win32/types.h"

namespace qy::s5 {

namespace status {
constexpr DWORD kUnexpectedResponse = 32897;  // a handshake byte that is not the one the procedure requires
constexpr DWORD kUnrecognizedReplyError = 32898;  // the text of any reply error number without its own
constexpr DWORD kBlockCheckFailed = 32901;
constexpr DWORD kReplyError = 32906;      // + the reply's error number
constexpr DWORD kDataBlockError = 32926;  // AS511: no such block, or an access beyond its end
}  // namespace status

// The status of a reply header's error number (0 stays 0) and of a reply whose first three bytes are not
// zero (kReplyError + the error number).
constexpr DWORD ReplyErrorStatus(unsigned errorNumber) noexcept { return status::kReplyError + errorNumber; }

// The text of a code of the unit; empty when it has none.
std::string_view SiemensStatusText(DWORD code) noexcept;

}  // namespace qy::s5
