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
// once the record's task can complete no more. The ids are the table's own, never ids a client sees
// (id_mgr.h): a task record must not spend or fragment the client-visible number space. They rise and
// wrap, skipping 0 and ids still registered, so an id is not soon reused for another record.
// Register answers 0 (nothing registered) when no id is free.
DWORD RegisterCompletionTarget(std::shared_ptr<CompletionTarget> target);
void UnregisterCompletionTarget(DWORD id);
std::shared_ptr<CompletionTarget> FindCompletionTarget(DWORD id);

}  // namespace qy::opc
