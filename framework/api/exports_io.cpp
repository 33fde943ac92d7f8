// The exports that move data: completions, reads, writes, advises, stopping, clearing and waiting.
#include "framework/completions/asynch_cb_completion.h"
#include "framework/completions/client.h"
#include <memory>
#include <utility>

#include "framework/api/exports_gate.h"
#include "framework/api/exports_synch.h"
#include "framework/objects/io_point.h"
#include "framework/completions/message_completion.h"
#include "framework/api/server_lifecycle.h"
#include "framework/base/status_codes.h"
#include "framework/completions/synch_cb_completion.h"
#include "framework/tasks/task.h"
#include "framework/api/vexa_api.h"
#include "platform/com/oleauto.h"
#include "framework/objects/wz_object.h"

namespace {

namespace status = qy::status;

// Shared body of the create exports: it builds the completion from the given constructor arguments
// and returns its handle through the out pointer. The null check sits inside RunExport, so a
// server that is not running answers with its state even when the pointer is null too.
template <class Completion, class... Args>
DWORD CreateCompletion(DWORD* completion, Args&&... args) {
    return qy::RunExport([&] {
        if (completion == nullptr) {
            return status::kGeneralFailure;
        }
        *completion = qy::NewObject<Completion>(std::forward<Args>(args)...)->Handle();
        return status::kSuccess;
    });
}

// Gives the completion a marking trampoline instead of the host's own function. An export called
// from inside the callback is then recognised by InsideHostCallback and can be refused while a
// writer is pending, instead of queueing behind it.
template <class Callback>
DWORD CreateCallbackCompletion(CompletionCallback callback, DWORD* completion) {
    if (callback == nullptr) {
        // A completion without a function would call through a null pointer at its first result.
        return qy::RunExport([] { return status::kGeneralFailure; });
    }
    // The trampoline is picked before RunExport is entered, so the function takes its table slot
    // even if the server's state then refuses the export. A null must never get this far: it would
    // equal the first empty slot, and the trampoline of a slot without a function would come back.
    return CreateCompletion<Callback>(completion, qy::MarkedCallback(callback));
}

}  // namespace

DWORD CreateAsynchCBCompletion(CompletionCallback callback, DWORD* completion) {
    return CreateCallbackCompletion<qy::CAsynchCBCompletion>(callback, completion);
}

DWORD CreateSynchCBCompletion(CompletionCallback callback, DWORD* completion) {
    return CreateCallbackCompletion<qy::CSynchCBCompletion>(callback, completion);
}

// No trampoline is needed, because the completion gets a window and a message number rather than a
// function to call.
DWORD CreateMessageCompletion(HWND window, UINT message, DWORD* completion) {
    return CreateCompletion<qy::CMessageCompletion>(completion, window, message);
}

DWORD ReleaseCompletion(DWORD completion) {
    return qy::RunExport([&] {
        // The server's own completion stays until the server terminates: Read and Write depend on it.
        if (completion == qy::SynchReadCompletion()) {
            return status::kInvalidCompletion;
        }
        return qy::ReleaseCompletionHandle(completion);
    });
}

// A null task pointer is refused before anything starts; otherwise a transfer would run whose
// handle the host never received and so could not stop, wait for or clear.
DWORD ReadA(DWORD point, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task) {
    return qy::RunExport([&] {
        return task == nullptr ? status::kGeneralFailure
                               : qy::StartRead(point, buffer, size, completion, userData, task);
    });
}

DWORD WriteA(DWORD point, const void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task) {
    return qy::RunExport([&] {
        return task == nullptr ? status::kGeneralFailure
                               : qy::StartWrite(point, buffer, size, completion, userData, task);
    });
}

DWORD Advise(DWORD point, DWORD rate, BOOL onChange, void* buffer, DWORD size, DWORD completion, DWORD userData,
             DWORD* task) {
    return qy::RunExport([&] {
        return task == nullptr ? status::kGeneralFailure
                               : qy::StartAdvise(point, rate, onChange, buffer, size, completion, userData, task);
    });
}

// There is no task pointer to check: the transfer starts and clears a task of its own, and the
// host never sees the handle.
DWORD Read(DWORD point, void* buffer, DWORD size, double* time) {
    return qy::RunExport([&] { return qy::ReadSynchronously(point, buffer, size, time); });
}

DWORD Write(DWORD point, const void* buffer, DWORD size) {
    return qy::RunExport([&] { return qy::WriteSynchronously(point, buffer, size); });
}

DWORD Stop(DWORD task) {
    return qy::RunExport([&] { return qy::StopTask(task); });
}

DWORD Clear(DWORD task) {
    return qy::RunExport([&] { return qy::ClearTask(task); });
}

DWORD Wait(DWORD task, DWORD timeoutMs) {
    return qy::RunExport([&] { return qy::WaitTask(task, timeoutMs); });
}

DWORD WaitForGroup(DWORD* tasks, DWORD* count, DWORD timeoutMs, BOOL waitAll) {
    return qy::RunExport([&] {
        // The count pointer is tested first because the second half reads through it. A null array
        // is accepted as long as the count is 0.
        if (count == nullptr || (tasks == nullptr && *count != 0)) {
            return status::kInvalidTask;
        }
        // The array holds 32-bit handles: a count beyond what a 32-bit size can hold is no array at all.
        if (const DWORD refused = qy::CheckElementCount(static_cast<LONG>(*count), VT_UI4)) {
            // Counts from 0x80000000 up turn negative in the cast and are refused. At four bytes a
            // handle, 0x3FFFFFFF handles make 4294967292 bytes and pass, while 0x40000000 make
            // 4294967296 and do not.
            return refused;
        }
        // "At least one of none" can never happen; without a time limit it would wait for ever.
        if (*count == 0 && static_cast<BYTE>(waitAll) == 0 && timeoutMs == INFINITE) {
            // The calling thread's callbacks are still dispatched, though nothing is waited for.
            // An empty group with waitAll set or with a finite timeout does not come here but goes
            // on to WaitForTasks.
            if (const std::shared_ptr<qy::CClient> client = qy::CClient::Current()) {
                client->DispatchCallbacks();
            }
            return status::kSuccess;
        }
        return qy::WaitForTasks(tasks, count, timeoutMs, waitAll);
    });
}
