#pragma once
// A device's failed transfers since its last good one, and the rule every unit reports them by: the first
// `limit` failures in a row keep their own status, every later one reports the device offline (32827)
// until a good transfer. Nothing is ever sent again for it: the count only changes what is reported.
// Each unit states its own limit (a settings value, or a fixed number).
//
// Threads: the worker of the device's line is its only user.
#include "platform/win32/types.h"

namespace qy::kit {

inline constexpr DWORD kDeviceOfflineStatus = 32827;

class FailureCount {
public:
    void Succeeded() noexcept { failures_ = 0; }
    // The status to report for a failed transfer: the count as it stood before this failure decides.
    DWORD Failed(DWORD status, DWORD limit) noexcept {
        const DWORD before = failures_;
        if (failures_ != 0xFFFFFFFFu) {
            ++failures_;
        }
        return before < limit ? status : kDeviceOfflineStatus;
    }
    DWORD Failures() const noexcept { return failures_; }

private:
    DWORD failures_ = 0;
};

}  // namespace qy::kit
