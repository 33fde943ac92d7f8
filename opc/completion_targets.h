#pragma once
// The items that device-server completions report to, found by the item's server handle. The user data
// that travels through the device server's DWORD is that handle, never an address: a completion that
// arrives after its item has gone finds nothing and is dropped, and one that arrives while the item is
// being removed keeps the item's record alive until it returns.
#include <memory>

#include "platform/win32/types.h"

namespace qy::opc {

// Implemented by an OPC item. Called on the device server's callback thread, with no OPC lock held; the
// item takes its own callback lock and item lock (in that order) inside.
class CompletionTarget {
public:
    virtual ~CompletionTarget() = default;
    // time is null when the completion's date could not be converted (the item keeps its old time).
    virtual void OnReadCompleted(HRESULT result, WORD quality, const FILETIME* time) = 0;
    virtual void OnWriteCompleted(HRESULT result) = 0;
};

// Process-wide table; any thread. Register before the handle is given to the device server; Unregister
// once no task of the item can complete any more.
void RegisterCompletionTarget(DWORD serverHandle, std::shared_ptr<CompletionTarget> target);
void UnregisterCompletionTarget(DWORD serverHandle);
std::shared_ptr<CompletionTarget> FindCompletionTarget(DWORD serverHandle);

}  // namespace qy::opc
