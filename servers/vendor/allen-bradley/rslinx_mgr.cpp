#include "servers/vendor/allen-bradley/rslinx_mgr.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/base/time_base.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/advise_task.h"
#include "framework/tasks/read_task.h"
#include "framework/tasks/write_task.h"
#include "servers/vendor/allen-bradley/ab_device.h"
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

namespace qy::wenlow {
namespace {

// The quality of a result kept from the previous cycle (a time-out after a good value).
constexpr DWORD kQualityKept = 2;

CABDevice* DeviceOf(const CTask& task) {
    return task.Item() != nullptr ? dynamic_cast<CABDevice*>(task.Item()->GetDevice()) : nullptr;
}

// A plain read keeps no previous value: a time-out delivers quality 0. Advises (a batch too) fall back on
// their previous slot.
bool KeepsPreviousValue(CTask& task) { return dynamic_cast<CAdviseTask*>(&task) != nullptr; }

DWORD MsFromTicks(std::int64_t ticks) {
    if (ticks <= 0) return 0;
    const std::int64_t perMs = std::max<std::int64_t>(TicksPerMillisecond(), 1);
    const std::int64_t ms = (ticks + perMs - 1) / perMs;
    return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

ab::DtlLibrary& Dtl() {
    // Never destroyed: a destructor would free dtl32.dll from inside this library's own unload, which the
    // loader does not allow (it holds its lock while it unloads us). The stop hook frees it.
    alignas(ab::DtlLibrary) static BYTE storage[sizeof(ab::DtlLibrary)];
    static ab::DtlLibrary* library = new (storage) ab::DtlLibrary;
    return *library;
}

TransactionTable& Transactions() {
    static TransactionTable table;
    return table;
}

std::shared_ptr<Transaction> TransactionTable::Open(DWORD id, std::size_t bytes) {
    auto t = std::make_shared<Transaction>();
    t->id = id;
    t->buffer.assign(bytes, 0);
    std::lock_guard guard(mutex_);
    // Serials wrap after 2^32 transfers; one still live (an abandoned transfer the library never ended) is
    // skipped, as is 0.
    do {
        t->serial = nextSerial_++;
    } while (t->serial == 0 || live_.contains(t->serial));
    live_.emplace(t->serial, t);
    return t;
}

void TransactionTable::Ended(DWORD serial, DWORD libraryStatus) {
    std::lock_guard guard(mutex_);
    const auto found = live_.find(serial);
    if (found == live_.end()) return;
    Transaction& t = *found->second;
    if (t.ended) return;  // a second callback for one transfer changes nothing
    t.libraryStatus = libraryStatus;
    t.ended = true;
    if (t.abandoned) {
        live_.erase(found);
        return;
    }
    // Under the lock, so an abandon never leaves a stray signal on an id the worker gives to the next one.
    if (Dtl().Loaded()) Dtl().Api().IdSignal(t.id);
    if (manager_ != nullptr) manager_->CompletionArrived();
}

void TransactionTable::Close(DWORD serial) {
    std::lock_guard guard(mutex_);
    live_.erase(serial);
}

bool TransactionTable::Abandon(Transaction& t) {
    std::lock_guard guard(mutex_);
    if (t.ended) {
        live_.erase(t.serial);
        return true;
    }
    t.abandoned = true;
    return false;
}

void TransactionTable::ForgetAbandoned() {
    std::lock_guard guard(mutex_);
    std::erase_if(live_, [](const auto& entry) { return entry.second->abandoned; });
}

std::size_t TransactionTable::Abandoned() {
    std::lock_guard guard(mutex_);
    return static_cast<std::size_t>(
        std::count_if(live_.begin(), live_.end(), [](const auto& entry) { return entry.second->abandoned; }));
}

void TransactionTable::Attach(CRSLINXMgr* manager) {
    std::lock_guard guard(mutex_);
    manager_ = manager;
}

void DtlReadCompletion(DWORD serial, DWORD status) { Transactions().Ended(serial, status); }
void DtlWriteCompletion(DWORD serial, DWORD status) { Transactions().Ended(serial, status); }

CRSLINXMgr::CRSLINXMgr(std::string resourceName)
    : CCommMgr(std::move(resourceName), std::make_unique<CRSLINXRequestQueue>()), api_(Dtl().Api()) {
    if (!Dtl().Loaded()) ThrowStatus(status::kInitializationFailed);
    api_.MaskEmpty(&waitMask_);
    api_.MaskEmpty(&resultMask_);
    driverTable_.assign(ab::kMaxDrivers * ab::kDriverEntryBytes, 0);
    DWORD count = 0;
    if (const DWORD s = api_.DriverList(driverTable_.data(), &count, 2000); s != ab::dtl::kSuccess) {
        ThrowStatus(ab::DtlStatusToError(s));
    }
    drivers_ = ab::ReadDriverTable(driverTable_.data(), driverTable_.size(), count);
    Transactions().Attach(this);
}

CRSLINXMgr::~CRSLINXMgr() {
    Transactions().Attach(nullptr);
    StopThread();
    for (std::size_t index = 0; index < drivers_.size(); ++index) {
        api_.DriverClose(static_cast<DWORD>(index), 2000);
    }
}

LONG CRSLINXMgr::OpenDriver(const std::string& name) {
    const LONG index = ab::FindDriver(drivers_, name);
    if (index < 0) return -1;
    if (openCount_[index] > 0) return index;
    if (const DWORD s = api_.DriverOpen(static_cast<DWORD>(index), drivers_[index].c_str(), 2000);
        s != ab::dtl::kSuccess) {
        ThrowStatus(ab::DtlStatusToError(s));
    }
    openCount_[index] = 1;
    return index;
}

Transaction* CRSLINXMgr::TransactionOf(const CTask& task) {
    const DWORD id = task.TransactionId();
    if (id == 0 || id > kMaxOutstanding || byId_[id].task.get() != &task) return nullptr;
    return byId_[id].transaction.get();
}

void CRSLINXMgr::CompletionArrived() {
    completed_.Set();
    static_cast<CCommRsrcRequestQueue&>(Queue()).Nudge();
}

void CRSLINXMgr::OnStopRequested() { completed_.Set(); }

DWORD CRSLINXMgr::Run() {
    for (;;) {
        // The library is asked which transfers ended only once one has (its completion set the event) or a
        // deadline has passed: asking on every turn, for every task started, cost more than the start itself
        // and kept fewer transfers in flight.
        if (outstanding_ > 0 && (completed_.IsSet() || UntilNearestDeadline() == 0)) {
            completed_.Reset();
            Harvest(0, false);
        }
        if (StopEvent().IsSet()) break;
        if (!held_.empty()) StartHeld();
        if (outstanding_ < kMaxOutstanding) {
            if (TaskRef task = Queue().WaitNext(StopEvent(), outstanding_ > 0 ? UntilNearestDeadline() : INFINITE)) {
                if (MustWait(*task)) {
                    held_.push_back(std::move(task));
                } else {
                    Begin(task.get());
                }
            }
            continue;
        }
        // Every id in use: only completions, a deadline or the stop can change anything.
        completed_.Reset();
        Harvest(0, false);
        if (outstanding_ == kMaxOutstanding) {
            waitAny({&StopEvent(), &completed_}, UntilNearestDeadline());
        }
    }
    StopTransactions();
    while (!held_.empty()) {
        TaskRef task = std::move(held_.front());
        held_.pop_front();
        Terminate(task.get());
    }
    DrainAndEnd();
    return 0;
}

bool CRSLINXMgr::MustWait(CTask& task) {
    CABDevice* device = DeviceOf(task);
    return device != nullptr && !task.IsFinished() && !device->MayStartTransaction();
}

void CRSLINXMgr::StartHeld() {
    for (std::size_t n = held_.size(); n > 0 && outstanding_ < kMaxOutstanding; --n) {
        TaskRef task = std::move(held_.front());
        held_.pop_front();
        if (MustWait(*task)) {
            held_.push_back(std::move(task));
        } else {
            Begin(task.get());
        }
    }
}

void CRSLINXMgr::Begin(CTask* task) {
    CABDevice* device = DeviceOf(*task);
    if (device != nullptr) {
        device->RemoveTask(task);
        DWORD failure = status::kSuccess;
        task = Prepare(*device, task, failure);
        if (failure != status::kSuccess) {
            if (task->NextSlot() == status::kSuccess) {
                CompleteWithStatus(task, failure);
            } else {
                task->CompleteWithError(failure);
            }
            return;
        }
    }
    const DWORD slotStatus = task->NextSlot();
    if (slotStatus == status::kBatchPointDestroyed) return;  // a batch that dissolved: its members are queued
    if (slotStatus != status::kSuccess) {
        task->CompleteWithError(slotStatus);
        return;
    }
    if (task->IsFinished()) {
        // A stopped task ends with its stop status without touching the library.
        {
            std::lock_guard guard(*task);
            ResultSlot& slot = task->WriteSlot();
            slot.quality = kQualityKept;
            slot.done.Stamp();
        }
        task->Complete();
        return;
    }

    const DWORD id = static_cast<DWORD>(std::find(idInUse_.begin() + 1, idInUse_.end(), false) - idInUse_.begin());
    Slot& entry = byId_[id];
    std::size_t bytes = 0;
    std::int64_t started = 0;
    {
        std::lock_guard guard(*task);
        ResultSlot& slot = task->WriteSlot();
        slot.started.Stamp();
        started = slot.started.Count();
        bytes = slot.size;
    }
    if (const auto* item = dynamic_cast<const CABIOPoint*>(task->Item())) {
        bytes = std::max<std::size_t>(bytes, item->TransferBytes());
    }
    const DWORD limitMs = task->Item() != nullptr ? task->Item()->GetAttribute1() : 0;
    entry.task = TaskRef(task);
    entry.transaction = Transactions().Open(id, bytes);
    entry.write = dynamic_cast<CWriteTask*>(task) != nullptr;
    entry.deadline = started + (static_cast<std::int64_t>(limitMs) + kUnansweredMarginMs) * TicksPerMillisecond();
    idInUse_[id] = true;
    task->SetTransactionId(id);
    api_.IdReset(id);
    ++outstanding_;
    outstandingSeen_.store(outstanding_, std::memory_order_relaxed);
    api_.MaskAdd(&waitMask_, id);
    if (device != nullptr) device->AddOutstanding(1);

    const DWORD result = GuardStatus([&] { return task->Execute(this); });
    if (result != status::kSuccess) {
        // The transfer did not start: nothing will call back for it.
        Transactions().Close(entry.transaction->serial);
        End(id, result, false, true);
    }
}

void CRSLINXMgr::FreeId(DWORD id, CTask* task) {
    task->SetTransactionId(0);
    api_.MaskRemove(&waitMask_, id);
    api_.IdReset(id);
    idInUse_[id] = false;
    --outstanding_;
    outstandingSeen_.store(outstanding_, std::memory_order_relaxed);
    if (CABDevice* device = DeviceOf(*task)) device->AddOutstanding(-1);
}

void CRSLINXMgr::End(DWORD id, DWORD status, bool stopping, bool withoutData) {
    Slot entry = std::exchange(byId_[id], Slot{});
    FreeId(id, entry.task.get());
    CTask* task = entry.task.get();
    const Transaction& t = *entry.transaction;
    {
        std::lock_guard guard(*task);
        ResultSlot& slot = task->WriteSlot();
        slot.done.Stamp();
        slot.status = status;
        if (status == status::kSuccess) {
            if (!entry.write && slot.data != nullptr) {
                std::memcpy(slot.data, t.buffer.data(), std::min<std::size_t>(slot.size, t.buffer.size()));
            }
            slot.quality = 3;
        } else if (!entry.write && ab::IsTimeoutCode(status) && KeepsPreviousValue(*task)) {
            const ResultSlot* previous = task->FindSlot(task->GetPreviousIndex());
            if (previous != nullptr && previous != &slot && previous->quality != 0) {
                slot.quality = kQualityKept;
                if (slot.data != nullptr && previous->data != nullptr) {
                    std::memcpy(slot.data, previous->data, std::min(slot.size, previous->size));
                }
            } else {
                slot.quality = 0;
            }
        } else if (!entry.write && ab::IsTimeoutCode(status)) {
            slot.quality = 0;
        } else {
            slot.quality = withoutData ? kQualityKept : 1;
        }
    }
    if (stopping) task->Stop(status::kTaskTerminated);
    task->Complete();
}

int CRSLINXMgr::Harvest(DWORD waitMs, bool stopping) {
    DWORD count = 0;
    api_.MaskEmpty(&resultMask_);
    api_.Wait(&waitMask_, &count, &resultMask_, waitMs);
    int ended = 0;
    const std::int64_t now = CTimeStamp::Now().Count();
    for (DWORD id = 1; id <= kMaxOutstanding; ++id) {
        if (!idInUse_[id]) continue;
        Slot& entry = byId_[id];
        Transaction& t = *entry.transaction;
        if (count != 0 && api_.MaskTest(&resultMask_, id) != 0) {
            Transactions().Close(t.serial);
            End(id, ab::DtlStatusToError(t.libraryStatus), stopping, false);
            ++ended;
        } else if (now >= entry.deadline) {
            // The library left it unanswered past its time limit: ended here, its buffer kept for the
            // callback that may still come.
            const bool answered = Transactions().Abandon(t);
            End(id, answered ? ab::DtlStatusToError(t.libraryStatus) : status::kTimeout, stopping, false);
            ++ended;
        }
    }
    return ended;
}

DWORD CRSLINXMgr::UntilNearestDeadline() const {
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (DWORD id = 1; id <= kMaxOutstanding; ++id) {
        if (idInUse_[id]) nearest = std::min(nearest, byId_[id].deadline);
    }
    if (nearest == std::numeric_limits<std::int64_t>::max()) return INFINITE;
    return MsFromTicks(nearest - CTimeStamp::Now().Count());
}

void CRSLINXMgr::StopTransactions() {
    // Transfers still ending get a short while; those the library never ends are ended here without their
    // callback (their buffers stay with the transaction table until the callback or ordinal 75).
    int ended = outstanding_ > 0 ? Harvest(0, true) : 0;
    while (outstanding_ > 0 && ended > 0) {
        ended = Harvest(kStopWaitMs, true);
    }
    for (DWORD id = 1; id <= kMaxOutstanding; ++id) {
        if (!idInUse_[id]) continue;
        Transaction& t = *byId_[id].transaction;
        const bool answered = Transactions().Abandon(t);
        End(id, answered ? ab::DtlStatusToError(t.libraryStatus) : status::kTaskTerminated, true,
            !answered);
    }
}

}  // namespace qy::wenlow
