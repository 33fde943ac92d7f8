#pragma once
// A scripted protocol unit for the engine's tests: a device and an item whose transfers follow a script
// (status, data, quality, how long the transfer takes on the fake counter, an optional gate it waits at),
// a log of every result the completions deliver, and a fixture that stands up managers, devices and items on
// a fake performance counter and tears everything down again.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/tasks/advise_task.h"
#include "framework/completions/asynch_cb_completion.h"
#include "framework/completions/client.h"
#include "framework/managers/comm_mgr.h"
#include "framework/completions/completion.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/completions/message_completion.h"
#include "framework/tasks/read_task.h"
#include "framework/base/server_hooks.h"
#include "framework/completions/synch_cb_completion.h"
#include "framework/tasks/task.h"
#include "framework/tasks/write_task.h"
#include "platform/win32/clock.h"

namespace qy::test {

using namespace std::chrono_literals;
constexpr auto kDeadline = 10s;  // generous: every wait in these tests normally ends in microseconds

// A point the test opens once; transfers that reach it wait there. Counts who arrived.
class Gate {
public:
    void Open();
    void Pass();  // arrive, then wait until open
    bool WaitArrivals(int count, std::chrono::milliseconds deadline = kDeadline);
    int Arrivals();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrivals_ = 0;
};

// One scripted transfer.
struct Transfer {
    DWORD status = 0;
    std::vector<BYTE> data;             // written into the slot, bounded by it
    DWORD quality = 3;                  // the slot's quality (set to 0 for a failed read)
    std::int64_t durationMs = 0;        // the fake counter advances this much during the transfer
    std::shared_ptr<Gate> gate;         // when set, the transfer waits here first
    enum class Raise { Nothing, Status, Other } raise = Raise::Nothing;  // the transfer throws instead
};

// Script steps: good data; a failure (no data, quality 0); a transfer that waits at a gate; one that takes
// a while on the fake counter.
Transfer Good(std::vector<BYTE> data = {});
Transfer Failure(DWORD status);
Transfer Gated(std::shared_ptr<Gate> gate);
Transfer Taking(std::int64_t durationMs, std::vector<BYTE> data = {});
// A transfer that throws StatusError(status) instead of answering; with status 0 an exception that carries
// no status.
Transfer Throwing(DWORD status);

// What every transfer and delivery of a test leaves behind, in order, with a condition to wait on.
struct Result {
    DWORD item;
    DWORD status;
    std::vector<BYTE> buffer;  // the caller's buffer as the callback saw it
    double time;
    DWORD userData;
    DWORD threadId;
};

class EventLog {
public:
    void AddResult(Result result);
    void AddTransfer(std::string what);
    void Clear();
    std::vector<Result> Results();
    std::vector<Result> ResultsFor(DWORD userData);
    std::vector<std::string> Transfers();
    // Waits until pred() holds, re-checked after every logged event (and every 10 ms for outside state).
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds deadline = kDeadline);
    bool WaitResults(std::size_t count, std::chrono::milliseconds deadline = kDeadline);
    void Notify();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;
    std::vector<std::string> transfers_;
};

EventLog& Log();

// The fake counter of the running EngineTest (scripted transfers advance it by their duration).
FakeCounter* TestCounter();

// The callback of every callback completion in these tests: records into Log().
void RecordResult(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData);

class ScriptedItem : public CIOPoint {
public:
    ScriptedItem(const std::string& device, const std::string& address, DWORD count, VARTYPE type);

    // Transfers run through the script in order; the last step repeats once it is reached.
    void Script(std::vector<Transfer> steps);
    // The caller sees requested; the device holds UI1 elements. ConvertFromRaw widens each raw byte b to
    // b + 1; ConvertToRaw narrows each caller element e to e - 1. A raw byte 0xFF fails with 32825.
    void ConvertTo(VARTYPE requested);

    DWORD DoRead(CCommMgr* manager, CTask* task) override;
    DWORD DoWrite(CCommMgr* manager, CTask* task) override;
    DWORD ConvertToRaw(void* raw, const void* callerData) override;
    DWORD ConvertFromRaw(const void* raw, void* callerBuffer) override;

    int Transfers();
    std::vector<BYTE> LastWritten();
    // The buffers the last ConvertFromRaw was handed.
    std::pair<const void*, void*> LastConversion();

private:
    Transfer NextStep();
    DWORD Run(CTask* task, bool read);

    std::mutex mutex_;
    std::deque<Transfer> steps_;
    Transfer last_;
    int transfers_ = 0;
    std::vector<BYTE> written_;
    std::pair<const void*, void*> conversion_{nullptr, nullptr};
    std::string name_;
};

class ScriptedDevice : public CDevice {
public:
    ScriptedDevice(const std::string& name, CCommMgr* manager);

    // Runs before every read task is created (the caller's thread), e.g. to hold the creation at a gate.
    std::function<void()> beforeCreateRead;
    // Runs in the worker's PrepareTask (it may throw, as a unit's grouping may); set it before any task.
    std::function<void(CTask*)> onPrepare;

    CTask* PrepareTask(CTask* task) override;

    CTask* CreateReadTask(CIOPoint* item, void* buffer, DWORD size, CCompletion* completion,
                          DWORD userData) override;
    // Counts every queueing (advises re-queue themselves here) and tells the log.
    CTask* QueueTask(CTask* task) override;
    int Queueings() const { return queueings_.load(); }
    std::size_t ListedTasks();
    // Counts one more active advise as a unit does: read and raised under the task-list lock, so a stop
    // lowering the count in between is never lost.
    void RaiseActiveAdviseCount() {
        std::lock_guard guard(TaskListLock());
        SetActiveAdviseCount(GetActiveAdviseCount() + 1);
    }

private:
    std::atomic<int> queueings_{0};
};

// Hooks whose profile carries the revision (and Wenlow's points) a test runs the engine in; install them
// with ScopedServerHooks before the engine is built.
class RevisionHooks : public ServerHooks {
public:
    explicit RevisionHooks(FrameworkRevision revision, bool wenlow = false) {
        profile_.revision = revision;
        profile_.wenlow = wenlow;
    }
    const ServerProfile& Profile() const override { return profile_; }
    // The profile's other points, set before the hooks are installed.
    ServerProfile& Edit() { return profile_; }

private:
    ServerProfile profile_;
};

// A fresh engine per test on a fake counter (10 MHz): managers, devices and items built on demand; every
// object, manager and the callback thread torn down at the end.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CCommMgr* Manager(const std::string& resource);
    ScriptedDevice* Device(const std::string& name, const std::string& resource = "COM1");
    ScriptedItem* Item(const std::string& device, DWORD count = 2, VARTYPE type = 18 /* VT_UI2 */);
    DWORD AsyncCompletion();
    DWORD SyncCompletion();
    DWORD MessageCompletion(HWND window = nullptr, UINT message = 0x0401);

    // Occupies the device's worker with a read (user data userData) whose transfer waits at the returned
    // gate, and returns once the transfer has begun. The read's buffer lives in the fixture.
    struct HeldWorker {
        std::shared_ptr<Gate> gate;
        ScriptedItem* item;
        DWORD task;
    };
    HeldWorker HoldWorker(const std::string& device, DWORD completion, DWORD userData = 0);

    // Advances the fake counter and wakes every worker so their schedulers look again.
    void AdvanceMs(std::int64_t ms);

    FakeCounter counter_{10'000'000, 1'000'000'000};
    std::map<std::string, CCommMgr*> managers_;
    std::array<BYTE, 16> heldBuffer_{};
};

// True once task is listed on device and its queueing is complete (its manager's queue holds it, with its
// queued time stamped, so its due time lies ahead): advancing the counter from then on makes it due. The
// device lists a task before its manager stamps it, and until then the time to due still counts from the
// previous stamp, so neither the list nor the time alone tells.
bool WaitsForItsTime(CDevice& device, CTask* task);

// Wait(task) with a real-time deadline (the engine's own time-out runs on the fake counter): true once the
// task is finished and every result released, delivering the calling thread's synchronous callbacks meanwhile.
bool WaitDone(DWORD task, std::chrono::milliseconds deadline = kDeadline);

// A result delivered as it happened, for tests that check each step (fault reproductions): delivers in the
// completing thread and then runs a hook, with the task still inside its cycle.
class InlineCompletion : public CCompletion {
public:
    InlineCompletion() = default;
    std::function<void(CTask*, DWORD status)> afterDelivery;

    BOOL Complete(CTask* task) override;
    BOOL CompleteWithError(CTask* task, DWORD status, CTimeStamp time) override;
};

}  // namespace qy::test
