#pragma once
// Failures inside a device server travel as a thrown StatusError carrying the status code; the export or hook
// wrapper that catches it returns the code. Only the catching site turns exceptions into a status, through
// StatusFromCurrentException or GuardStatus:
//   StatusError(code) -> code (a thrown 0 is a failure all the same: 32800)
//   std::bad_alloc    -> 32835
//   anything else     -> 32800
#include <exception>
#include <utility>

#include "framework/base/status_codes.h"

namespace qy {

class StatusError : public std::exception {
public:
    explicit StatusError(DWORD status) noexcept : status_(status) {}
    DWORD status() const noexcept { return status_; }
    const char* what() const noexcept override;

private:
    DWORD status_;
};

[[noreturn]] void ThrowStatus(DWORD status);

// Throws StatusError(status) when status is not 0: for chaining calls that return a status.
inline void ThrowIfFailed(DWORD status) {
    if (status != status::kSuccess) {
        ThrowStatus(status);
    }
}

// The status of the exception being handled. Call only inside a catch block.
DWORD StatusFromCurrentException() noexcept;

// Runs body (which returns a DWORD status) and turns any exception it lets out into a status.
template <class Body>
DWORD GuardStatus(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return StatusFromCurrentException();
    }
}

}  // namespace qy
