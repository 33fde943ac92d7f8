#pragma once
// CCompletion: the caller's choice of how results reach it, named by a handle and passed to every ReadA,
// WriteA and Advise. When the worker completes a task, the task hands itself to its completion; the
// completion copies or converts the data into the caller's buffer, tells the caller and releases the
// result. Three kinds: callbacks on the shared callback thread (asynch_cb_completion.h), callbacks in the
// creating thread inside Wait (synch_cb_completion.h), and posted messages (message_completion.h).
//
// Counts: the pending count of a completion is the number of unfinished tasks that use it; ReleaseCompletion
// deletes a completion only when it is 0.
//
// Delivery of one result, the same for every kind (DeliverResult below):
//   1. a data request: status := the read slot's status, time := its done time; when the slot's quality is
//      not 0 the slot is copied or converted into the caller's buffer (a conversion failure on a good
//      transfer is reported as the result's status); the slot is consumed. An error request: status and
//      time as carried, no data.
//   2. the caller is told;
//   3. the write slot's delivered time is stamped, the task releases the result (CTask::Release) and a
//      thread waiting in its creator's Wait is woken.
#include "framework/managers/request_queue.h"
#include "framework/tasks/task.h"
#include "framework/base/time_base.h"
#include "framework/objects/wz_object.h"
#include "platform/win32/types.h"

namespace qy {

// The caller's callback of the callback kinds: item handle, status, the caller's buffer and its size as
// given to ReadA, WriteA or Advise, the result's time as an OLE DATE, the caller's user data. The data are
// in the buffer before the call.
using CompletionCallback = void (*)(DWORD item, DWORD status, void* buffer, DWORD size, double time,
                                    DWORD userData);

class CCompletion : public CWZObject {
public:
    // Deliver the task's next result (its read slot). Called by the worker (or a batch) with no lock held.
    virtual BOOL Complete(CTask* task) = 0;
    // Deliver status without data.
    virtual BOOL CompleteWithError(CTask* task, DWORD status, CTimeStamp time) = 0;

protected:
    CCompletion();
    ~CCompletion() override;
};

// The two callback kinds share the callback and its invocation.
class CCallbackCompletion : public CCompletion {
public:
    // Calls the callback with the task's item handle, buffer, size and user data; an exception that escapes
    // the callback is swallowed, so delivery goes on.
    void Invoke(CTask* task, DWORD status, CTimeStamp time) noexcept;

protected:
    explicit CCallbackCompletion(CompletionCallback callback) : callback_(callback) {}

private:
    CompletionCallback callback_;
};

// Step 1 for a data request: the status to report and the result's time; copies or converts and consumes
// the read slot.
struct DeliveredResult {
    DWORD status;
    CTimeStamp time;
};
DeliveredResult TakeDataResult(CTask& task);

// Step 3.
void FinishDelivery(CTask& task);

// Steps 1 to 3 for one request; tell(status, time) is step 2.
template <class Tell>
void DeliverResult(const CCBCompletionRequest& request, Tell&& tell) {
    CTask& task = *request.task;
    DeliveredResult result{request.status, request.time};
    if (request.IsData()) {
        result = TakeDataResult(task);
    }
    tell(result.status, result.time);
    FinishDelivery(task);
}

// A result nobody will be told of (its thread is gone): consumed (data) and released without a call, so
// the task, its item and its completion can still be cleared, destroyed and released.
void DropResult(const CCBCompletionRequest& request);

// The check of ReleaseCompletion: 32802 for an object that is no completion, 32815 while tasks use it.
DWORD CanReleaseCompletion(CWZObject& object);
// ReleaseCompletion's work: 0 for a handle that names nothing, else CanReleaseCompletion's answer; on 0 the
// completion is destroyed.
DWORD ReleaseCompletionHandle(DWORD handle);

}  // namespace qy
