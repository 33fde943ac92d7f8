#include "framework/base/status_error.h"

#include <new>

namespace qy {

const char* StatusError::what() const noexcept { return "device-server status"; }

void ThrowStatus(DWORD status) { throw StatusError(status); }

DWORD StatusFromCurrentException() noexcept {
    try {
        throw;
    } catch (const StatusError& error) {
        // A throw always means failure: a thrown 0 must not come out as success.
        return error.status() != status::kSuccess ? error.status() : status::kGeneralFailure;
    } catch (const std::bad_alloc&) {
        return status::kOutOfMemory;
    } catch (...) {
        return status::kGeneralFailure;
    }
}

}  // namespace qy
