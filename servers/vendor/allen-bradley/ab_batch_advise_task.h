#pragma once
// The Allen-Bradley server's grouped advise: the framework's batch advise over a block item, whose bit
// members (an item with a bit number) receive their bit of the first word of their slice as 0 or 1, and
// whose members, when the batch dissolves, wait to be grouped again on a device that groups.
//
// Threads: as the framework's batch advise (the manager's worker).
#include "framework/tasks/batch_advise_task.h"

namespace qy::wenlow {

class CBatchAdviseTask : public qy::CBatchAdviseTask {
public:
    using qy::CBatchAdviseTask::CBatchAdviseTask;

protected:
    ~CBatchAdviseTask() override = default;
    // A bit member gets a 16-bit 0 or 1 (bit numbers above 15 give 0), whatever its count: never a byte
    // beyond the word its bit lies in. Every other member its own elements.
    DWORD DeliverSlice(CAdviseTask& member, const ResultSlot& slot) override;
    void MayGroupAgain(CAdviseTask& member) override;
};

}  // namespace qy::wenlow
