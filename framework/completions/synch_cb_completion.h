#pragma once
// CSynchCBCompletion: results wait in the request list of the thread that created the task (its CClient)
// and are delivered by that thread inside its Wait or WaitForGroup (CClient::DispatchCallbacks), so the
// caller's callback runs in the thread that asked for the data. A task whose thread has no record, or has
// ended, has its results dropped and released without a call. In the older revision each result is taken
// out of the task when it completes and waits with its request (held_result.h). Build with NewObject.
#include "framework/completions/completion.h"

namespace qy {

class CSynchCBCompletion : public CCallbackCompletion {
public:
    explicit CSynchCBCompletion(CompletionCallback callback);

    // Append to the creating client's request list. Any thread; TRUE.
    BOOL Complete(CTask* task) override;
    BOOL CompleteWithError(CTask* task, DWORD status, CTimeStamp time) override;
};

}  // namespace qy
