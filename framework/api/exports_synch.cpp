/*
 * Carries out a read or write in one call by starting the asynchronous task, waiting for it
 * without a time limit and clearing it. The outcome does not come from the wait: the completion
 * calls SynchReadCallback, which files status and time in a thread-local record found by its key.
 * The callback therefore has to run on the thread that started the transfer, as other threads have
 * a table of their own.
 */
#include "framework/api/exports_synch.h"

#include <algorithm>
#include <vector>

#include "framework/completions/client.h"
#include "framework/objects/io_point.h"
#include "framework/api/server_lifecycle.h"
#include "framework/base/status_codes.h"
#include "framework/tasks/task.h"

namespace qy {
namespace {

struct SynchResult {
    DWORD key;
    DWORD status;
    double time;
};

// The calling thread's Reads and Writes in progress, innermost last.
thread_local std::vector<SynchResult> pending;
thread_local DWORD lastKey = 0;

// One record for the length of one synchronous transfer.
class PendingResult {
public:
    PendingResult() {
        // The first key on a thread is 1. Keys need to differ only among the records pending on
        // the same thread.
        key_ = ++lastKey;
        // No completion fired (the thread had no record to deliver to): an unknown outcome, never success.
        pending.push_back({key_, status::kUnknownError, 0.0});
    }
    ~PendingResult() {
        std::erase_if(pending, [this](const SynchResult& result) { return result.key == key_; });
    }
    PendingResult(const PendingResult&) = delete;
    PendingResult& operator=(const PendingResult&) = delete;

    DWORD key() const { return key_; }
    const SynchResult& result() const {
        return *std::find_if(pending.begin(), pending.end(), [this](const SynchResult& r) { return r.key == key_; });
    }

private:
    DWORD key_;
};

template <class Start>
DWORD Transfer(Start&& start, double* time) {
    const PendingResult record;
    DWORD task = 0;
    DWORD status = start(record.key(), &task);
    // A task that did not start has nothing to wait for or clear, and the caller's time stays
    // untouched.
    if (status != status::kSuccess) {
        return status;
    }
    WaitTask(task, INFINITE);
    ClearTask(task);
    // Fetched only after the wait, because a nested transfer may have grown the vector and moved
    // its elements.
    const SynchResult& result = record.result();
    if (time != nullptr) {
        *time = result.time;
    }
    return result.status;
}

}  // namespace

void SynchReadCallback(DWORD, DWORD status, void*, DWORD, double time, DWORD userData) {
    auto it = std::find_if(pending.begin(), pending.end(), [&](const SynchResult& r) { return r.key == userData; });
    if (it != pending.end()) {
        it->status = status;
        it->time = time;
    }
}

DWORD ReadSynchronously(DWORD point, void* buffer, DWORD size, double* time) {
    return Transfer([&](DWORD key, DWORD* task) { return StartRead(point, buffer, size, SynchReadCompletion(), key, task); },
                    time);
}

DWORD WriteSynchronously(DWORD point, const void* buffer, DWORD size) {
    return Transfer(
        [&](DWORD key, DWORD* task) { return StartWrite(point, buffer, size, SynchReadCompletion(), key, task); },
        nullptr);
}

}  // namespace qy
