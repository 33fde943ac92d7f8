/*
 * Maps how a serial transfer ended to a status code without looking at its byte count; an end
 * outside the listed cases becomes a general failure.
 */
#include "framework/managers/serial_blocking_status.h"

#include "framework/base/status_codes.h"

namespace qy {

DWORD BlockingTransferStatus(const SerialTransfer& transfer) noexcept {
    switch (transfer.end) {
        case SerialEnd::Complete: return status::kSuccess;
        case SerialEnd::Gap:
        case SerialEnd::Deadline: return status::kTimeout;
        case SerialEnd::Cancelled: return status::kTaskTerminated;
        case SerialEnd::Error: break;
    }
    return status::kGeneralFailure;
}

}  // namespace qy
