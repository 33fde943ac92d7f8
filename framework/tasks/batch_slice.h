#pragma once
// Where a batch member's data lies within its batch's result slot. A member whose item starts at address a,
// in a batch whose item starts at b, owns the bytes from (a - b) x element size of the batch item's
// requested type, the member item's data size long. A slice that does not lie wholly within the batch slot
// (a member before the batch start or past its end) is no slice: nothing of it may be copied.
//
// Threads: SliceWithin any (it reads the items' fixed addresses, types and sizes only); DeliverPart the
// batch's worker.
#include <optional>

#include "platform/win32/types.h"

namespace qy {

class CIOPoint;
class CTask;

struct BatchSlice {
    DWORD offset;
    DWORD length;
};

// The member's slice in a batch slot of slotSize bytes, or nothing.
std::optional<BatchSlice> SliceWithin(CIOPoint& batchItem, DWORD slotSize, CIOPoint& memberItem);

// Hands member one result through its PutResult with the batch write slot's status, quality and done time
// (and its started time when copyStarted), and returns what PutResult returns. data/length is the member's
// part; nullptr hands a failure instead: status kInternalError when the batch itself succeeded, quality 0,
// no data. Takes each task's lock only to read or stamp its slot, never across PutResult.
DWORD DeliverPart(CTask& batch, CTask& member, const void* data, DWORD length, bool copyStarted);

}  // namespace qy
