#pragma once
// CAsynchCBCompletion: results are delivered by the one asynchronous-callback thread of the process, one
// at a time, in the order the workers completed them, outside every server lock. The thread starts with the
// first CAsynchCBCompletion and runs until StopAsynchCallbackThread. In the older revision there is no such
// thread: the thread that completes the task (the worker) calls the callback at once, so callbacks of
// different resources may run at the same time. Build with NewObject.
#include "framework/completions/completion.h"

namespace qy {

class CAsynchCBCompletion : public CCallbackCompletion {
public:
    // Starts the callback thread when none runs; StatusError(32836) when it cannot be started.
    explicit CAsynchCBCompletion(CompletionCallback callback);

    // Queue the result for the callback thread (older revision: deliver it now). Any thread; TRUE.
    BOOL Complete(CTask* task) override;
    BOOL CompleteWithError(CTask* task, DWORD status, CTimeStamp time) override;
};

// Stops the callback thread after it has delivered everything queued, and waits for it. The next
// CAsynchCBCompletion starts a new one. TRUE. Called at termination after the managers are gone.
BOOL StopAsynchCallbackThread();

}  // namespace qy
