#pragma once
// The task records of items that device-server completions report to, found by the record's id. The user
// data that travels through the device server's DWORD is that id, never an address: a completion that
// arrives after its record has gone finds nothing and is dropped, and one that arrives while the item is
// being removed keeps the record alive until it returns.
#include <memory>

#include "platform/win32/types.h"

namespace qy::opc {

// Implemented by an item's task record. Called on the device server's callback thread, with no OPC lock held; the
// item takes its own callback lock and item lock (in that order) inside.
class CompletionTarget {
public:
    virtual ~CompletionTarget() = default;
    // time is null when the completion's date could not be converted (the item keeps its old time).
    virtual void OnReadCompleted(HRESULT result, WORD quality, const FILETIME* time) = 0;
    virtual void OnWriteCompleted(HRESULT result) = 0;
};

// Process-wide table; any thread. Register before the id is given to the device server; Unregister
// once the record's task can complete no more.
void RegisterCompletionTarget(DWORD id, std::shared_ptr<CompletionTarget> target);
void UnregisterCompletionTarget(DWORD id);
std::shared_ptr<CompletionTarget> FindCompletionTarget(DWORD id);

}  // namespace qy::opc
