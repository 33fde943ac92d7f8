/*
 * Delivers nothing itself: it passes each result to the request list of the task's client, or
 * drops it when the task has no client.
 */
#include "framework/completions/synch_cb_completion.h"

#include "framework/completions/client.h"
#include "framework/completions/held_result.h"
#include "framework/tasks/older_revision.h"

namespace qy {

CSynchCBCompletion::CSynchCBCompletion(CompletionCallback callback) : CCallbackCompletion(callback) {}

BOOL CSynchCBCompletion::Complete(CTask* task) {
    if (const std::shared_ptr<CClient>& client = task->Client()) {
        if (IsOlderRevision()) {
            // HoldDataResult consumes the read slot before the request is queued, so the task can
            // reuse it while the result waits.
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
