#include "opc/io/async_io_mgr.h"

#include <algorithm>
#include <mutex>

#include "opc/datachange/advisory_connections.h"
#include "opc/groups/opc_group.h"
#include "platform/com/com_api.h"

namespace qy::opc {

struct CAsyncIOMgr::State {
    CriticalSection lock;  // the queue lock
    std::deque<std::unique_ptr<CTransaction>> queue;
    Event stop{Event::Kind::AutoReset};
    Event notEmpty{Event::Kind::ManualReset};  // set while the queue has a transaction
};

CAsyncIOMgr::CAsyncIOMgr() : state_(std::make_shared<State>()), thread_([state = state_] { Run(state); }) {}

// The thread holds the state too: when this runs on it (a sink dropped the last use), it ends once the
// sink returns, and ManagerThread joins it at exit.
CAsyncIOMgr::~CAsyncIOMgr() { state_->stop.Set(); }

void CAsyncIOMgr::Add(std::unique_ptr<CTransaction> transaction) {
    std::lock_guard guard(state_->lock);
    state_->queue.push_back(std::move(transaction));
    state_->notEmpty.Set();
}

std::unique_ptr<CTransaction> CAsyncIOMgr::Remove(DWORD id, const COPCGroup& group) {
    std::unique_ptr<CTransaction> removed;
    std::lock_guard guard(state_->lock);
    auto& queue = state_->queue;
    auto it = std::find_if(queue.begin(), queue.end(), [&](const auto& t) { return t->Id() == id; });
    // Another group's transaction is not this caller's to cancel, even with a valid id.
    if (it == queue.end() || &(*it)->Group() != &group) return nullptr;
    removed = std::move(*it);
    queue.erase(it);
    if (queue.empty()) state_->notEmpty.Reset();
    return removed;
}

void CAsyncIOMgr::Run(const std::shared_ptr<State>& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        if (waitAny({&state->stop, &state->notEmpty}, INFINITE) == 0) break;
        std::unique_ptr<CTransaction> next;
        {
            std::lock_guard guard(state->lock);
            if (state->queue.empty()) continue;
            next = std::move(state->queue.front());
            state->queue.pop_front();
            if (state->queue.empty()) state->notEmpty.Reset();
        }
        next->Execute();
        // The transaction (and with it the worker's hold on the group) goes before its streams are
        // delivered, so a sink may remove the group from inside its call.
        const std::shared_ptr<GroupConnections> connections = next->Group().Connections();
        next.reset();
        connections->Deliver();
    }
    std::deque<std::unique_ptr<CTransaction>> left;
    {
        std::lock_guard guard(state->lock);
        left.swap(state->queue);
    }
    left.clear();
    CoUninitialize();
}

}  // namespace qy::opc
