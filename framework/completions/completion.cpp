#include "framework/completions/completion.h"

#include <mutex>

#include "framework/completions/client.h"
#include "framework/objects/io_point.h"
#include "framework/objects/object_manager.h"
#include "framework/base/status_codes.h"

namespace qy {

CCompletion::CCompletion() : CWZObject(ObjectKind::Completion) {}

CCompletion::~CCompletion() = default;

void CCallbackCompletion::Invoke(CTask* task, DWORD status, CTimeStamp time) noexcept {
    try {
        callback_(task->Item()->Handle(), status, task->CallerBuffer(), task->CallerSize(), time.GetDate(),
                  task->UserData());
    } catch (...) {
        // A host's exception must not end the delivery of everyone else's results.
    }
}

DeliveredResult TakeDataResult(CTask& task) {
    const int index = task.GetReadIndex();
    DeliveredResult result{};
    DWORD quality = 0;
    {
        std::lock_guard guard(task);
        const ResultSlot& slot = task.Slot(index);
        result = {slot.status, slot.done};
        quality = slot.quality;
    }
    if (quality != 0) {
        task.CopySlotToUser(index);
        // The transfer's status is what the caller is told; a good transfer whose data could not be
        // converted into the caller's buffer reports the conversion's failure instead of success.
        std::lock_guard guard(task);
        if (result.status == status::kSuccess) {
            result.status = task.Slot(index).status;
        }
    }
    task.ConsumeSlot();
    return result;
}

void FinishDelivery(CTask& task) {
    {
        std::lock_guard guard(task);
        // An error reported before the task ever took a slot has no slot to stamp.
        if (ResultSlot* slot = task.FindSlot(task.GetWriteIndex())) {
            slot->delivered.Stamp();
        }
    }
    task.Release();
    if (const std::shared_ptr<CClient>& client = task.Client()) {
        client->Wake();
    }
}

void DropResult(const CCBCompletionRequest& request) {
    if (request.IsData()) {
        request.task->ConsumeSlot();
    }
    FinishDelivery(*request.task);
}

DWORD CanReleaseCompletion(CWZObject& object) {
    if (object.Kind() != ObjectKind::Completion) {
        return status::kInvalidCompletion;
    }
    return object.PendingCount() != 0 ? status::kCompletionInUse : status::kSuccess;
}

DWORD ReleaseCompletionHandle(DWORD handle) {
    return CWZObjectMgr::Global().LookupAndDestroy(handle, CanReleaseCompletion);
}

}  // namespace qy
