#pragma once
// HeldResult: a synchronous-callback result of the older framework revision, taken out of the task when
// the worker completes it and kept with the request until the creating thread delivers it in Wait.
//
// Why: an older-revision task keeps only its own buffers (an advise two), and a thread that waits seldom
// must still receive every result of its advise, never 32807. Holding each result apart lets the task's
// buffer go back at once, so the worker never writes a buffer the waiting thread is about to read, and
// every result reaches the caller with its own value, status and time.
//
// Threads: HoldDataResult in the completing thread (the worker), TakeHeldResult in the delivering thread;
// the held result belongs to its request.
#include <vector>

#include "framework/completions/completion.h"
#include "framework/tasks/task.h"
#include "framework/base/time_base.h"
#include "platform/win32/types.h"

namespace qy {

struct HeldResult {
    DWORD status = 0;
    DWORD quality = 0;
    CTimeStamp done;
    std::vector<BYTE> data;  // the slot's bytes; empty when the result carries no data (quality 0)
};

// The task's read slot copied out and consumed.
HeldResult HoldDataResult(CTask& task);

// Delivery step 1 for a held result: the status to report and its time; when its quality is not 0 the
// data are copied or converted into the caller's buffer (a conversion failure on a good transfer is
// reported instead of success).
DeliveredResult TakeHeldResult(CTask& task, const HeldResult& held);

}  // namespace qy
