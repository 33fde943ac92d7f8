#pragma once
// The process's one source of the 32-bit ids that clients see (group and item server handles, transaction
// ids, advise connection ids, default group-name numbers). 0 is never handed out. Ids rise from 1; a
// released id comes back only after every id has been handed out once, lowest first from then on.
// Every operation may run on any thread; the lock is held for one operation and nothing is called inside.
#include <cstdint>

#include "opc/groups/range_set.h"
#include "platform/win32/sync.h"

namespace qy::opc {

class CIdMgr {
public:
    // The fresh range is [1, 0xFFFFFFFF]; a narrower one lets a test reach the end of the fresh ids.
    explicit CIdMgr(std::uint32_t freshHigh = 0xFFFFFFFFu);

    std::uint32_t AllocateId();  // 0 when no id is left
    void ReleaseId(std::uint32_t id);

private:
    CriticalSection lock_;
    CRangeSet<std::uint32_t> fresh_;
    CRangeSet<std::uint32_t> returned_;
    bool usingReturned_ = false;  // set for good once the fresh ids are spent
};

// The process-wide manager.
std::uint32_t AllocateId();
void ReleaseId(std::uint32_t id);

}  // namespace qy::opc
