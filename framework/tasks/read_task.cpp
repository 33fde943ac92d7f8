/*
 * Carries out one read and passes its result on. Execute drives the item's two steps through
 * ExecuteReadPair, while PutResult takes a result obtained elsewhere, fills the write slot and
 * calls the completion. PutResult needs a slot taken by NextSlot first, because WriteSlot throws
 * without one.
 */
#include "framework/tasks/read_task.h"

#include <mutex>

#include "framework/completions/completion.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/older_revision.h"

namespace qy {
namespace {

int ReadSlotCount(CIOPoint* item) {
    if (IsOlderRevision()) {
        return kOlderReadSlots;
    }
    // Either condition alone gives one slot. With 0 the CTask constructor still raises the count
    // to 1 when the caller's buffer is smaller than a slot.
    return item->GetBufferCount() > 0 || item->ConvertsOnRead() ? 1 : 0;
}

}  // namespace

CReadTask::CReadTask(CIOPoint* item, void* buffer, DWORD size, CCompletion* completion, DWORD userData)
    : CTask(item, buffer, size, ReadSlotCount(item), completion, userData) {}

DWORD ExecuteReadPair(CTask* task, CCommMgr* manager) {
    DWORD status = task->Item()->DoRead(manager, task);
    if (status == status::kSuccess) {
        status = task->Item()->CompleteIO(manager, task);
    }
    return status;
}

DWORD CReadTask::Execute(CCommMgr* manager) { return ExecuteReadPair(this, manager); }

DWORD CReadTask::PutResult(DWORD status, DWORD quality, const void* data, DWORD length, const CTimeStamp* done) {
    const bool finished = [&] {
        std::lock_guard guard(*this);
        ResultSlot& slot = WriteSlot();
        slot.quality = quality;
        slot.status = IsFinished() ? StopStatus() : status;
        if (done != nullptr) {
            slot.done = *done;
        }
        return IsFinished();
    }();
    // A finished task reports its stop status without data, so its slot keeps the bytes it had.
    if (!finished) {
        PutData(data, length);
    }
    if (Completion() != nullptr) {
        Completion()->Complete(this);
    }
    return status::kSuccess;
}

}  // namespace qy
