/*
 * Passes the device server's read and write completions on to the target found by the user data,
 * with the status mapped first.
 */
#include "opc/io/completion_callbacks.h"

#include "opc/io/completion_targets.h"
#include "opc/binding/status_mapping.h"

namespace qy::opc {

void OnReadComplete(DWORD, DWORD status, void*, DWORD, double time, DWORD userData) {
    const auto target = FindCompletionTarget(userData);
    // The target may already be gone; its completion is then dropped.
    if (!target) return;
    FILETIME stamp{};
    // An unconvertible time is passed on as null, not as a zero stamp.
    const bool converted = SUCCEEDED(DateToFileTime(time, &stamp));
    const ReadOutcome outcome = MapReadStatus(status);
    target->OnReadCompleted(outcome.result, outcome.quality, converted ? &stamp : nullptr);
}

void OnWriteComplete(DWORD, DWORD status, void*, DWORD, double, DWORD userData) {
    if (const auto target = FindCompletionTarget(userData)) target->OnWriteCompleted(MapWriteStatus(status));
}

}  // namespace qy::opc
