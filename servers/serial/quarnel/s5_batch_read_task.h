#pragma once
// CSiemensBatchReadTask: one read that serves several due advises of one S5 device. Its item covers the
// members' range (protocol/s5_batch.h); completing the batch hands every member the wire bytes of its own
// units, found at (member start - batch start) x the batch area's unit under the device's procedure (the
// absolute area's unit is a word under 3964 and 3964(R), a byte under AS511), with the batch's status,
// quality and times. Each member converts its part as its own read would.
//
// Threads: built, executed and completed in the worker of the device's communication manager; a member may
// be stopped from a caller thread meanwhile (its own lock makes that exclusive with its PutResult).
#include "framework/tasks/batch_read_task.h"

namespace qy::quarnel {

class CSiemensBatchReadTask : public CBatchReadTask {
public:
    // item: the batch's item, destroyed with the batch.
    explicit CSiemensBatchReadTask(CIOPoint* item);

    // The member's wire bytes by its address units, or nothing when they do not lie wholly within the slot.
    std::optional<Slice> SliceOf(CTask* member) override;

protected:
    ~CSiemensBatchReadTask() override = default;
};

}  // namespace qy::quarnel
