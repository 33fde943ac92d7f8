/*
 * Carries one transfer's result to several tasks and then ends the batch. Both completion paths,
 * Complete and PutResult, deliver a slice to each member in joining order and finish with Dispose,
 * after which the object must not be touched.
 */
#include "framework/tasks/batch_read_task.h"

#include <mutex>

#include "framework/objects/io_point.h"
#include "framework/tasks/read_task.h"

namespace qy {

CBatchReadTask::CBatchReadTask(CIOPoint* item, void* buffer, DWORD size)
    : CTask(item, buffer, size, 1, nullptr, 0) {}

DWORD CBatchReadTask::Execute(CCommMgr* manager) { return ExecuteReadPair(this, manager); }

void CBatchReadTask::AddMember(CTask* task) { members_.push_back(task); }

void CBatchReadTask::RemoveMember(CTask* task) { members_.remove(task); }

std::optional<CBatchReadTask::Slice> CBatchReadTask::SliceOf(CTask* member) {
    return SliceWithin(*Item(), WriteSlot().size, *member->Item());
}

void CBatchReadTask::DeliverTo(CTask* member, const void* data, DWORD length, bool copyStarted) {
    DeliverPart(*this, *member, data, length, copyStarted);
}

void CBatchReadTask::DeliverSlices(bool copyStarted) {
    // The slot is the batch's own and only the worker writes it, so its data is read without the lock.
    const BYTE* data = WriteSlot().data;
    // A member without a valid slice gets a null pointer, which DeliverPart turns into a failure,
    // so one bad member does not keep the others from their data.
    for (CTask* member : members_) {
        const std::optional<Slice> slice = SliceOf(member);
        DeliverTo(member, slice ? data + slice->offset : nullptr, slice ? slice->length : 0, copyStarted);
    }
}

void CBatchReadTask::Dispose() {
    members_.clear();
    {
        // The lock belongs to the batch itself, so its scope must close before Destroy.
        std::lock_guard guard(*this);
        ReleaseItemAndCompletion();
        SetFinished();
    }
    Item()->Destroy();
    Destroy();
}

DWORD CBatchReadTask::Complete() {
    DeliverSlices(true);
    Dispose();
    return status::kSuccess;
}

DWORD CBatchReadTask::PutResult(DWORD status, DWORD quality, const void*, DWORD, const CTimeStamp* done) {
    // The outcome is stored first because DeliverPart reads status, quality and done time back
    // from the slot.
    StoreOutcome(status, quality, done);
    DeliverSlices(false);
    Dispose();
    return status::kSuccess;
}

}  // namespace qy
