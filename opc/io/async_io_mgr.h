#pragma once
// The process's asynchronous-I/O queue and its one worker thread (one instance through SharedManager,
// see shared_manager.h). Transactions run one at a time, in the order they were accepted, across all
// groups and servers of the process.
//
// Locks: the queue lock is a leaf and is never held while a transaction executes, is deleted, or its
// streams are delivered.
#include <deque>
#include <memory>
#include <thread>

#include "opc/module/manager_thread.h"
#include "opc/io/transaction.h"
#include "platform/win32/sync.h"

namespace qy::opc {

class CAsyncIOMgr {
public:
    CAsyncIOMgr();
    // Stops the thread; transactions still queued are deleted without running. When the last group goes
    // on the worker itself (a sink released it), the worker is not joined but ends right after.
    ~CAsyncIOMgr();
    CAsyncIOMgr(const CAsyncIOMgr&) = delete;
    CAsyncIOMgr& operator=(const CAsyncIOMgr&) = delete;

    // At the tail of the queue.
    void Add(std::unique_ptr<CTransaction> transaction);
    // Takes the transaction with this id out of the queue when it is still queued and belongs to `group`;
    // null otherwise (running, done, never made, or another group's).
    std::unique_ptr<CTransaction> Remove(DWORD id, const COPCGroup& group);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    ManagerThread thread_;  // last: stopped and joined before the state goes
};

}  // namespace qy::opc
