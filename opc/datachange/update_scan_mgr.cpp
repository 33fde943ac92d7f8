#include "opc/datachange/update_scan_mgr.h"

#include <mutex>

#include "opc/datachange/advisory_connections.h"
#include "opc/groups/opc_group.h"
#include "platform/com/com_api.h"
#include "platform/win32/clock.h"
#include "platform/win32/thread.h"

namespace qy::opc {

namespace {

// Under a rate of 0 a group is due on every pass; the thread then gives up the processor once in so
// many re-queues so that it cannot starve the other threads of the process.
constexpr int kYieldEvery = 100;

std::int64_t CounterNow() {
    std::int64_t now = 0;
    QueryPerformanceCounter(&now);
    return now;
}

std::int64_t ReadTicksPerMs() {
    std::int64_t frequency = 0;
    QueryPerformanceFrequency(&frequency);
    return frequency >= 1000 ? frequency / 1000 : 1;
}

DWORD TicksToWaitMs(std::int64_t ticks, std::int64_t ticksPerMs) {
    const std::int64_t ms = ticks / ticksPerMs;
    return ms >= static_cast<std::int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

// The scan's claim on a group ends: the hold goes first, then the reference, which may be the group's
// last (a removal on the scan thread itself does not wait for the hold, see COPCGroup::DeleteGroup).
void LetGo(COPCGroup* group) {
    group->Unhold();
    group->Release();
}

}  // namespace

struct CUpdateScanMgr::State {
    const std::int64_t ticksPerMs = ReadTicksPerMs();
    CriticalSection lock;  // the scan lock
    ScanSchedule<COPCGroup*> schedule;
    int yieldCountdown = kYieldEvery;
    Event stop{Event::Kind::AutoReset};
    Event wake{Event::Kind::AutoReset};
};

CUpdateScanMgr::CUpdateScanMgr() : state_(std::make_shared<State>()), thread_([state = state_] { Run(state); }) {}

// The thread holds the state too: when this runs on it (a sink dropped the last use), it ends once the
// sink returns, and ManagerThread joins it at exit.
CUpdateScanMgr::~CUpdateScanMgr() { state_->stop.Set(); }

std::int64_t CUpdateScanMgr::TicksPerMs() const { return state_->ticksPerMs; }

void CUpdateScanMgr::AddGroupToScan(COPCGroup& group) {
    std::lock_guard guard(state_->lock);
    if (state_->schedule.Enter(&group, CounterNow())) {
        group.AddRef();
        group.Hold();
    }
    state_->wake.Set();
}

void CUpdateScanMgr::RemoveGroupFromScan(COPCGroup& group) {
    bool left = false;
    {
        std::lock_guard guard(state_->lock);
        left = state_->schedule.Leave(&group);
    }
    if (left) LetGo(&group);
}

void CUpdateScanMgr::RescheduleGroup(COPCGroup& group, DWORD oldRateMs, DWORD newRateMs) {
    const std::int64_t delta =
        (static_cast<std::int64_t>(newRateMs) - static_cast<std::int64_t>(oldRateMs)) * state_->ticksPerMs;
    std::lock_guard guard(state_->lock);
    if (state_->schedule.Move(&group, delta)) state_->wake.Set();
}

void CUpdateScanMgr::Wake() { state_->wake.Set(); }

void CUpdateScanMgr::Run(const std::shared_ptr<State>& state) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!state->stop.IsSet()) {
        COPCGroup* group = nullptr;
        DWORD waitMs = INFINITE;
        {
            std::lock_guard guard(state->lock);
            const auto pick = state->schedule.Next(CounterNow(), state->ticksPerMs);
            if (pick.due) group = *pick.due;
            if (pick.waitTicks) waitMs = TicksToWaitMs(*pick.waitTicks, state->ticksPerMs);
        }
        if (group == nullptr) {
            if (waitAny({&state->stop, &state->wake}, waitMs) == 0) break;
            continue;
        }
        std::int64_t nextDue = 0;
        const bool active = group->ScanGroup(CounterNow(), state->ticksPerMs, nextDue);
        const std::shared_ptr<GroupConnections> connections = group->Connections();
        bool kept = false;
        bool yield = false;
        {
            std::lock_guard guard(state->lock);
            kept = state->schedule.Finish(active, nextDue, CounterNow());
            if (kept && --state->yieldCountdown == 0) {
                state->yieldCountdown = kYieldEvery;
                yield = true;
            }
        }
        if (!kept) LetGo(group);
        connections->Deliver();
        if (yield) Sleep(0);
    }
    std::vector<COPCGroup*> left;
    {
        std::lock_guard guard(state->lock);
        left = state->schedule.Drain();
    }
    for (COPCGroup* group : left) LetGo(group);
    CoUninitialize();
}

}  // namespace qy::opc
