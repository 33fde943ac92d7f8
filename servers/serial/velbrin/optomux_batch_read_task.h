#pragma once
// COptoBatchReadTask: one Optomux read that serves several due advises of one unit, one module type, one
// option and one rate. Its item is the batch item, whose mask is the union of the members' positions; the
// read fills the batch's slot and completing the batch hands every member its own value:
//   - types 0, 1, 4 (one 16-bit word for the whole unit): the word AND the member's mask, as 1 or 0;
//   - the others (4-byte values, one per set bit of the mask from position 15 down): value k, where k is the
//     number of the mask's bits above the member's position, with that value's own status: a missing
//     module or a value under or over range fails only its member (quality bad, zero data).
// A failed read gives every member its status with zero data.
//
// Threads: built, executed and completed in the worker of the device's communication manager; a member
// may be stopped from a caller thread meanwhile (its own lock makes that exclusive with its PutResult).
#include "framework/tasks/batch_read_task.h"

namespace qy::velbrin {

class COptoIOPoint;

class COptoBatchReadTask;
class COptoBatchReadTask : public CBatchReadTask {
public:
    // item: the batch item, destroyed with the batch.
    explicit COptoBatchReadTask(COptoIOPoint* item);

    // Hands every member its value with the batch slot's status, quality, started and done times, then
    // destroys the batch item and the batch. Returns 0.
    DWORD Complete() override;
    // The same after storing status, quality and done time in the batch slot, without copying the started
    // time. Returns 0.
    DWORD PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) override;

protected:
    ~COptoBatchReadTask() override = default;

private:
    void DeliverValues(bool copyStarted);
};

}  // namespace qy::velbrin
