#pragma once
// CTorwickBatchReadTask: one byte read that serves several due advises of one Torwick device. Its item is
// the byte item over the span (torwick_batch.h); completing the batch hands every member the bytes of its
// own units from the read, as its own read would have delivered them (a bit member its bit, word members
// every element reversed), with the batch's status, quality and times. Members share the batch's status.
// The base slicing (by the batch item's element size) cannot place units or bits, hence the override.
//
// Threads: built, executed and completed in the worker of the device's communication manager; a member may
// be stopped from a caller thread meanwhile (its own lock makes that exclusive with its PutResult).
#include "framework/tasks/batch_read_task.h"

namespace qy::torwick {

class CTorwickBatchReadTask : public CBatchReadTask {
public:
    // item: the byte item, destroyed with the batch.
    explicit CTorwickBatchReadTask(CIOPoint* item);

    // Hands every member its part with the batch slot's status, quality, started and done times, then
    // destroys the byte item and the batch. Returns 0.
    DWORD Complete() override;
    // The same after storing status, quality and done time in the batch slot, without the started time.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;

protected:
    ~CTorwickBatchReadTask() override = default;

private:
    void DeliverParts(bool copyStarted);
};

}  // namespace qy::torwick
