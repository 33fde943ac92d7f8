/*
 * Runs the communication engine against scripted points and devices, with a fake counter for time
 * and a process-wide log for results. A test makes devices and items through EngineTest, gives an
 * item a list of Transfers and starts a task. The engine then calls DoRead or DoWrite, and Run
 * plays one step, which can block on a gate, throw, advance the clock or deliver data. Completions
 * report through RecordResult into Log(), where the test waits for them. Gates and the log are
 * shared between test and worker threads, so each guards its state with its own mutex.
 */
#include "framework/tests/scripted_unit.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "framework/objects/object_manager.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/objects/tag_tables.h"
#include "framework/base/time_base.h"
#include "framework/base/vartypes.h"
#include "platform/com/oleauto.h"
#include "platform/win32/thread.h"

namespace qy::test {

namespace {
FakeCounter* testCounter = nullptr;  // set while an EngineTest runs, before any worker starts
}  // namespace

FakeCounter* TestCounter() { return testCounter; }

// ---- Gate ----

void Gate::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

// One condition variable serves both the threads held at the gate and the test waiting for
// arrivals, so the arrival is counted and announced to all before this thread blocks.
void Gate::Pass() {
    std::unique_lock lock(mutex_);
    ++arrivals_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
}

bool Gate::WaitArrivals(int count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return arrivals_ >= count; });
}

int Gate::Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

// ---- Transfers ----

Transfer Good(std::vector<BYTE> data) {
    Transfer step;
    step.data = std::move(data);
    return step;
}

Transfer Failure(DWORD status) {
    Transfer step;
    step.status = status;
    step.quality = 0;
    return step;
}

Transfer Gated(std::shared_ptr<Gate> gate) {
    Transfer step;
    step.gate = std::move(gate);
    return step;
}

Transfer Taking(std::int64_t durationMs, std::vector<BYTE> data) {
    Transfer step = Good(std::move(data));
    step.durationMs = durationMs;
    return step;
}

// Throwing(32830) ends in ThrowStatus(32830), while Throwing(0) stands for a failure that carries
// no status and raises a std::runtime_error.
Transfer Throwing(DWORD status) {
    Transfer step = Failure(status);
    step.raise = status != 0 ? Transfer::Raise::Status : Transfer::Raise::Other;
    return step;
}

// ---- EventLog ----

void EventLog::AddResult(Result result) {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(result));
    changed_.notify_all();
}

void EventLog::AddTransfer(std::string what) {
    std::lock_guard lock(mutex_);
    transfers_.push_back(std::move(what));
    changed_.notify_all();
}

// Wakes WaitUntil for a change outside the log, such as a device's count of queued tasks.
void EventLog::Notify() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void EventLog::Clear() {
    std::lock_guard lock(mutex_);
    results_.clear();
    transfers_.clear();
}

std::vector<Result> EventLog::Results() {
    std::lock_guard lock(mutex_);
    return results_;
}

std::vector<Result> EventLog::ResultsFor(DWORD userData) {
    std::lock_guard lock(mutex_);
    std::vector<Result> selected;
    std::copy_if(results_.begin(), results_.end(), std::back_inserter(selected),
                 [&](const Result& r) { return r.userData == userData; });
    return selected;
}

std::vector<std::string> EventLog::Transfers() {
    std::lock_guard lock(mutex_);
    return transfers_;
}

bool EventLog::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate may call Results or another method that takes this mutex, so it runs
        // without the lock.
        lock.unlock();
        const bool done = pred();
        lock.lock();
        if (done) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // A change between the predicate and this wait, or one that notifies nobody, would be
        // missed; the 10 ms limit makes the loop look again.
        changed_.wait_for(lock, 10ms);
    }
}

bool EventLog::WaitResults(std::size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return results_.size() >= count; });
}

EventLog& Log() {
    static EventLog log;
    return log;
}

void RecordResult(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    const auto* bytes = static_cast<const BYTE*>(buffer);
    // Copies the bytes at once, so later writes to the caller's buffer do not alter the log. A
    // null buffer gives an empty vector whatever size says. The thread id shows on which thread
    // the completion ran.
    Log().AddResult(Result{item, status, bytes != nullptr ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>{},
                           time, userData, ::GetCurrentThreadId()});
}

// ---- ScriptedItem ----

ScriptedItem::ScriptedItem(const std::string& device, const std::string& address, DWORD count, VARTYPE type)
    : CIOPoint(device, address, count, type), name_(address) {
    itemAddress_ = address;
}

void ScriptedItem::Script(std::vector<Transfer> steps) {
    std::lock_guard lock(mutex_);
    steps_.assign(steps.begin(), steps.end());
}

void ScriptedItem::ConvertTo(VARTYPE requested) {
    nativeType_ = VT_UI1;
    requestedType_ = requested;
}

Transfer ScriptedItem::NextStep() {
    std::lock_guard lock(mutex_);
    ++transfers_;
    // Once the queue is empty the last step repeats: a script of Good then Failure plays Good,
    // Failure, Failure and so on.
    if (!steps_.empty()) {
        last_ = steps_.front();
        steps_.pop_front();
    }
    return last_;
}

DWORD ScriptedItem::Run(CTask* task, bool read) {
    // Logged before the gate, so a test can see that a held transfer has begun.
    Log().AddTransfer((read ? "read " : "write ") + name_);
    const Transfer step = NextStep();
    if (step.gate) {
        // The step is a copy and mutex_ is free here, so Transfers() and Script() still answer
        // while the gate blocks.
        step.gate->Pass();
    }
    if (step.raise == Transfer::Raise::Status) {
        ThrowStatus(step.status);
    }
    if (step.raise == Transfer::Raise::Other) {
        throw std::runtime_error("a unit's own failure");
    }
    if (step.durationMs != 0 && TestCounter() != nullptr) {
        // The fake counter has 10,000 counts to the millisecond, so 250 ms advance it by 2,500,000
        // without any real waiting.
        TestCounter()->Advance(step.durationMs * 10'000);
    }
    if (read) {
        std::lock_guard guard(*task);
        task->WriteSlot().quality = step.quality;
    }
    if (read && !step.data.empty()) {
        task->PutData(step.data.data(), static_cast<DWORD>(step.data.size()));
    }
    if (!read) {
        std::lock_guard lock(mutex_);
        const ResultSlot& slot = task->WriteSlot();
        written_.assign(slot.data, slot.data + slot.size);
    }
    return step.status;
}

DWORD ScriptedItem::DoRead(CCommMgr*, CTask* task) { return Run(task, true); }

DWORD ScriptedItem::DoWrite(CCommMgr*, CTask* task) { return Run(task, false); }

// Takes 1 from each element and ConvertFromRaw adds it back, so a skipped or doubled conversion
// shows in the data: caller value 6 is raw 5. Caller value 0 becomes 0xFF, which ConvertFromRaw
// refuses.
DWORD ScriptedItem::ConvertToRaw(void* raw, const void* callerData) {
    const DWORD count = GetElementCount();
    auto* out = static_cast<BYTE*>(raw);
    const DWORD width = ElementSize(requestedType_);
    for (DWORD i = 0; i < count; ++i) {
        WORD value = 0;
        std::memcpy(&value, static_cast<const BYTE*>(callerData) + i * width, std::min<DWORD>(width, sizeof value));
        out[i] = static_cast<BYTE>(value - 1);
    }
    return status::kSuccess;
}

DWORD ScriptedItem::ConvertFromRaw(const void* raw, void* callerBuffer) {
    {
        std::lock_guard lock(mutex_);
        conversion_ = {raw, callerBuffer};
    }
    const DWORD count = GetElementCount();
    const auto* in = static_cast<const BYTE*>(raw);
    const DWORD width = ElementSize(requestedType_);
    for (DWORD i = 0; i < count; ++i) {
        if (in[i] == 0xFF) {
            // Elements before this one have already been written: raw {1, 0xFF} leaves 2 in the
            // first element and then fails.
            return status::kConversionFailed;
        }
        const WORD value = static_cast<WORD>(in[i] + 1);
        // Clears the whole element, since at most two bytes are written next. Raw 5 in a four-byte
        // element gives 06 00 00 00.
        std::memset(static_cast<BYTE*>(callerBuffer) + i * width, 0, width);
        std::memcpy(static_cast<BYTE*>(callerBuffer) + i * width, &value, std::min<DWORD>(width, sizeof value));
    }
    return status::kSuccess;
}

int ScriptedItem::Transfers() {
    std::lock_guard lock(mutex_);
    return transfers_;
}

std::vector<BYTE> ScriptedItem::LastWritten() {
    std::lock_guard lock(mutex_);
    return written_;
}

std::pair<const void*, void*> ScriptedItem::LastConversion() {
    std::lock_guard lock(mutex_);
    return conversion_;
}

// ---- ScriptedDevice ----

ScriptedDevice::ScriptedDevice(const std::string& name, CCommMgr* manager) : CDevice(name, "", manager, 0) {}

CTask* ScriptedDevice::CreateReadTask(CIOPoint* item, void* buffer, DWORD size, CCompletion* completion,
                                      DWORD userData) {
    if (beforeCreateRead) {
        beforeCreateRead();
    }
    return CDevice::CreateReadTask(item, buffer, size, completion, userData);
}

CTask* ScriptedDevice::PrepareTask(CTask* task) {
    if (onPrepare) {
        onPrepare(task);
    }
    return CDevice::PrepareTask(task);
}

CTask* ScriptedDevice::QueueTask(CTask* task) {
    CTask* queued = CDevice::QueueTask(task);
    // Raised after the base call has returned, so a test that sees the new count knows that the
    // queueing is over.
    ++queueings_;
    Log().Notify();
    return queued;
}

std::size_t ScriptedDevice::ListedTasks() {
    std::lock_guard guard(TaskListLock());
    return TaskList().size();
}

// ---- EngineTest ----

void EngineTest::SetUp() {
    // The fake counter must be in place before InitTimeBase, so that the time base starts from it.
    SetCounterSource(&counter_);
    testCounter = &counter_;
    InitTimeBase();
    Log().Clear();
}

void EngineTest::TearDown() {
    // The managers and the callback thread end first, because their tasks use the objects that
    // DestroyAll removes. The fake counter stays until the end, as anything still running may read
    // the time.
    DestroyAllCommMgrs();
    StopAsynchCallbackThread();
    CWZObjectMgr::Global().DestroyAll();
    TheIOPointTagTable().RemoveAll();
    TheDeviceTagTable().RemoveAll();
    CClient::DetachCurrentThread();
    SetCounterSource(nullptr);
    testCounter = nullptr;
    managers_.clear();
}

CCommMgr* EngineTest::Manager(const std::string& resource) {
    if (auto found = managers_.find(resource); found != managers_.end()) {
        return found->second;
    }
    CCommMgr* manager = nullptr;
    EXPECT_EQ(NewStartedCommMgr<CCommMgr>(manager, resource), 0u);
    managers_[resource] = manager;
    return manager;
}

ScriptedDevice* EngineTest::Device(const std::string& name, const std::string& resource) {
    auto* device = NewObject<ScriptedDevice>(name, Manager(resource));
    TheDeviceTagTable().Insert(name, device, 0);
    return device;
}

ScriptedItem* EngineTest::Item(const std::string& device, DWORD count, VARTYPE type) {
    // Runs on across tests, so no two items made here share a name in the log.
    static int serial = 0;
    return NewObject<ScriptedItem>(device, "item" + std::to_string(++serial), count, type);
}

DWORD EngineTest::AsyncCompletion() { return NewObject<CAsynchCBCompletion>(&RecordResult)->Handle(); }

DWORD EngineTest::SyncCompletion() { return NewObject<CSynchCBCompletion>(&RecordResult)->Handle(); }

DWORD EngineTest::MessageCompletion(HWND window, UINT message) {
    return NewObject<CMessageCompletion>(window, message)->Handle();
}

EngineTest::HeldWorker EngineTest::HoldWorker(const std::string& device, DWORD completion, DWORD userData) {
    HeldWorker held{std::make_shared<Gate>(), Item(device), 0};
    held.item->Script({Gated(held.gate)});
    EXPECT_EQ(StartRead(held.item->Handle(), heldBuffer_.data(), static_cast<DWORD>(heldBuffer_.size()), completion,
                        userData, &held.task),
              0u);
    // On return the worker is inside the read and stays there until the test opens the gate; the
    // test can meanwhile queue further tasks behind it.
    EXPECT_TRUE(held.gate->WaitArrivals(1));
    return held;
}

void EngineTest::AdvanceMs(std::int64_t ms) {
    counter_.Advance(ms * 10'000);
    // Moving the counter wakes nobody, so each manager is signalled to look at its due times
    // again.
    for (auto& [name, manager] : managers_) {
        manager->Signal();
    }
}

bool WaitsForItsTime(CDevice& device, CTask* task) {
    // The order of the conditions matters: a task that the device or the queue no longer holds is
    // ruled out before GetTimeToDue reads through the pointer.
    return task != nullptr && device.HasTask(task) && device.GetCommMgr() != nullptr &&
           device.GetCommMgr()->Queue().Contains(task) && task->GetTimeToDue() > 0;
}

bool WaitDone(DWORD task, std::chrono::milliseconds deadline) {
    // Measured in real time, because the fake counter moves only when told to and such a deadline
    // might never pass.
    const auto end = std::chrono::steady_clock::now() + deadline;
    const std::shared_ptr<CClient> client = CClient::Current();
    if (client) {
        client->BeginWait();
    }
    DWORD status = WaitTask(task, 0);
    while (status == status::kTimeout && std::chrono::steady_clock::now() < end) {
        if (client) {
            client->WaitForWake(1);
        } else {
            ::Sleep(1);
        }
        status = WaitTask(task, 0);
    }
    if (client) {
        client->EndWait();
    }
    return status == status::kSuccess;
}

// ---- InlineCompletion ----

BOOL InlineCompletion::Complete(CTask* task) {
    DWORD delivered = 0;
    // The lambda keeps the status that DeliverResult settles on, and afterDelivery receives it
    // once the result is in the log.
    DeliverResult({TaskRef(task), 0, {}}, [&](DWORD status, CTimeStamp time) {
        delivered = status;
        RecordResult(task->Item()->Handle(), status, task->CallerBuffer(), task->CallerSize(), time.GetDate(),
                     task->UserData());
    });
    if (afterDelivery) {
        afterDelivery(task, delivered);
    }
    return TRUE;
}

BOOL InlineCompletion::CompleteWithError(CTask* task, DWORD status, CTimeStamp time) {
    DeliverResult({TaskRef(task), status, time}, [&](DWORD reported, CTimeStamp at) {
        RecordResult(task->Item()->Handle(), reported, nullptr, 0, at.GetDate(), task->UserData());
    });
    if (afterDelivery) {
        afterDelivery(task, status);
    }
    return TRUE;
}

}  // namespace qy::test
