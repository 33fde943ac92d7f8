#include "framework/synch_cb_completion.h"

#include "framework/client.h"
#include "framework/held_result.h"
#include "framework/older_revision.h"

namespace qy {

CSynchCBCompletion::CSynchCBCompletion(CompletionCallback callback) : CCallbackCompletion(callback) {}

BOOL CSynchCBCompletion::Complete(CTask* task) {
    if (const std::shared_ptr<CClient>& client = task->Client()) {
        if (IsOlderRevision()) {
            client->QueueHeld(task, HoldDataResult(*task));
        } else {
            client->QueueRequest(task);
        }
    } else {
        DropResult({TaskRef(task), 0, {}});
    }
    return TRUE;
}

BOOL CSynchCBCompletion::CompleteWithError(CTask* task, DWORD status, CTimeStamp time) {
    if (const std::shared_ptr<CClient>& client = task->Client()) {
        client->QueueError(task, status, time);
    } else {
        DropResult({TaskRef(task), status, time});
    }
    return TRUE;
}

}  // namespace qy
