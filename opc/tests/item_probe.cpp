// The item tests' device server (item_probe.h). Tasks run on one callback thread that also plays the
// device: it copies a cell into a read's or advise's buffer, or a write's buffer into the cell, when the
// task executes, and then calls the completion. A task is finished once its final delivery has returned.
#include "opc/tests/item_probe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/api/vexa_api.h"
#include "platform/com/oleauto.h"

namespace {

using qy::opc::test::ProbeCounters;

constexpr DWORD kStopped = 32768;
constexpr DWORD kNoObject = 32801;
constexpr DWORD kNoCompletion = 32802;
constexpr DWORD kNoTask = 32803;
constexpr DWORD kTagNotFound = 32812;
constexpr DWORD kNotFinished = 32816;
constexpr DWORD kUnknownItem = 32819;
constexpr DWORD kTimedOut = 32828;
constexpr DWORD kTagNotDestroyable = 32842;
constexpr DWORD kInfinite = 0xFFFFFFFFu;
constexpr double kDate = 45000.5;  // 2023-03-15 12:00

struct Item {
    const char* name;
    VARTYPE type;
    WORD access;
    DWORD count;  // 0: not a configured tag
};
constexpr Item kItems[] = {
    {"Count", VT_I4, 2, 0}, {"Level", VT_R8, 0, 0},   {"Flag", VT_BOOL, 2, 0},
    {"Small", VT_I1, 2, 0}, {"Label", VT_BSTR, 2, 0}, {"Stamp", VT_DATE, 2, 0},
    {"Fail", VT_I4, 2, 0},  {"Pair", VT_I4, 2, 2},    {"Single", VT_I4, 2, 1},
};

// Both spellings of the device lead to the same items and so to the same cells, which are keyed by
// item name alone. Matching is exact and case-sensitive, and a null or unknown name gives nullptr.
const Item* FindItem(const char* device, const char* name) {
    if (device == nullptr || name == nullptr) return nullptr;
    if (std::strcmp(device, "Dev") != 0 && std::strcmp(device, "Plant\\Dev") != 0) return nullptr;
    for (const Item& item : kItems) {
        if (std::strcmp(item.name, name) == 0) return &item;
    }
    return nullptr;
}

enum class Kind { Read, Write, Advise };

// The buffer stays the caller's and is used by address, so it has to remain valid until the task
// is finished. Item and callback are held here directly, so destroying the point or releasing the
// completion does not disturb a task already started.
struct Task {
    Kind kind;
    const Item* item;
    void* buffer;
    DWORD size;
    CompletionCallback callback;
    DWORD userData;
    bool stopping = false;
    bool finished = false;
};

struct Job {
    DWORD task;
    bool final;
};

// The lock guards the maps, the queue, the counters and the flags. Both sides sleep on the one
// condition variable, the callback thread for work and callers for progress, so signals go out
// with notify_all.
struct Probe {
    std::mutex lock;
    std::condition_variable changed;
    std::map<DWORD, CompletionCallback> completions;
    std::map<DWORD, const Item*> points;
    std::map<DWORD, Task> tasks;
    std::map<std::string, long long> cells;
    std::map<std::string, DWORD> statuses;  // completion status by item (ProbeSetStatus)
    std::deque<Job> jobs;
    ProbeCounters counters{};
    DWORD nextHandle = 1000;
    bool flood = false;
    bool stopping = false;
    struct WaitHook {
        void (*run)(void*) = nullptr;
        void* context = nullptr;
        explicit operator bool() const { return run != nullptr; }
    } waitHook;
    std::thread thread;

    // Completions, points and tasks draw from one sequence that begins at 1001.
    // InitializeVEXAServer does not restart it, so a stale handle from an earlier session does not
    // match a new object.
    DWORD NewHandle() { return ++nextHandle; }
    void Push(DWORD task, bool final) {
        jobs.push_back({task, final});
        changed.notify_all();
    }
    void FloodAdvises() {
        for (const auto& [handle, task] : tasks) {
            if (task.kind == Kind::Advise && !task.stopping && !task.finished) jobs.push_back({handle, false});
        }
    }
    bool HasWork() { return stopping || !jobs.empty() || flood; }
    void Run();
    void Execute(std::unique_lock<std::mutex>& held, Job job);
};

Probe& TheProbe() {
    static Probe probe;
    return probe;
}

void Probe::Run() {
    std::unique_lock held(lock);
    for (;;) {
        changed.wait(held, [this] { return HasWork(); });
        if (stopping) return;
        // A new round starts only when the queue is empty; otherwise flooding could fill it faster
        // than it drains.
        if (jobs.empty()) FloodAdvises();
        // Flood is on but no advise is running. HasWork stays true, so the wait would return at
        // once without sleeping; the lock is let go here to give other threads a chance to take
        // it.
        if (jobs.empty()) {
            held.unlock();
            std::this_thread::yield();
            held.lock();
            continue;
        }
        const Job job = jobs.front();
        jobs.pop_front();
        Execute(held, job);
    }
}

// Settles the status, moves the bytes, then runs the completion unlocked so that it may call back
// into the probe. The lock is held on entry and again on return.
void Probe::Execute(std::unique_lock<std::mutex>& held, Job job) {
    const auto found = tasks.find(job.task);
    if (found == tasks.end() || found->second.finished) return;
    Task& task = found->second;
    // Ordinary jobs queued before Stop are dropped here, so an advise with one ordinary and one
    // final job waiting delivers just the final one.
    if (task.kind == Kind::Advise && task.stopping && !job.final) return;
    // Later choices win: "Fail" starts with kProbeFailStatus, a status from ProbeSetStatus
    // replaces it even when it is 0, and a final job reports kStopped regardless. With any status
    // but 0, neither cell nor buffer is touched.
    DWORD status = std::strcmp(task.item->name, "Fail") == 0 ? qy::opc::test::kProbeFailStatus : 0;
    if (const auto set = statuses.find(task.item->name); set != statuses.end()) status = set->second;
    if (job.final) status = kStopped;
    long long& cell = cells[task.item->name];
    // A cell has 8 bytes, so a larger buffer is served only in its first 8. A 4-byte write to
    // "Count" replaces the first 4 bytes of the cell and leaves the other 4; the two 4-byte
    // elements of "Pair" fill it exactly.
    const std::size_t bytes = std::min<std::size_t>(task.size, sizeof cell);
    if (status == 0 && task.kind == Kind::Write) std::memcpy(&cell, task.buffer, bytes);
    if (status == 0 && task.kind != Kind::Write) std::memcpy(task.buffer, &cell, bytes);
    // Stop may change the task once the lock is dropped, so the completion works from a copy.
    const Task copy = task;
    const bool last = task.kind != Kind::Advise || job.final;
    held.unlock();
    copy.callback(job.task, status, copy.buffer, copy.size, kDate, copy.userData);
    held.lock();
    ++counters.deliveries;
    if (last) {
        // Set only after the completion has returned: until then Clear answers kNotFinished, and a
        // completion that waited without limit for its own task would never wake.
        if (auto again = tasks.find(job.task); again != tasks.end()) again->second.finished = true;
    }
    changed.notify_all();
}

DWORD StartTask(Kind kind, DWORD point, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* out) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    const auto item = p.points.find(point);
    if (item == p.points.end()) return kNoObject;
    const auto callback = p.completions.find(completion);
    if (callback == p.completions.end()) return kNoCompletion;
    const DWORD handle = p.NewHandle();
    p.tasks.emplace(handle, Task{kind, item->second, buffer, size, callback->second, userData});
    *out = handle;
    // The lock is still held and the handle already stored, so the completion cannot run before
    // the caller has its handle. An advise gets this job too, so its first delivery comes without
    // ProbeDeliverAdvises.
    p.Push(handle, false);
    switch (kind) {
        case Kind::Read:
            ++p.counters.reads;
            break;
        case Kind::Write:
            ++p.counters.writes;
            break;
        case Kind::Advise:
            ++p.counters.advises;
            ++p.counters.liveAdvises;
            break;
    }
    return 0;
}

// A configured tag's point exists already; only points made on request count as live.
DWORD NewPoint(const Item* item) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    const DWORD point = p.NewHandle();
    p.points[point] = item;
    if (item->count == 0) ++p.counters.livePoints;
    return point;
}

}  // namespace

extern "C" {

// The stopping flag has to be cleared before the thread starts, or Run would return at once. An
// earlier session must have been terminated first, because assigning to a std::thread that is
// still joinable ends the program.
DWORD InitializeVEXAServer() {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    p.counters = {};
    p.cells.clear();
    p.statuses.clear();
    p.flood = false;
    p.stopping = false;
    p.thread = std::thread([&p] { p.Run(); });
    return 0;
}

// A completion in progress is allowed to return, while jobs still queued are dropped without one.
// The join happens with the lock released, since the thread needs it to see the flag; a completion
// must not call this, as it would join its own thread.
DWORD TerminateVEXAServer() {
    Probe& p = TheProbe();
    {
        std::lock_guard held(p.lock);
        p.stopping = true;
        p.changed.notify_all();
    }
    p.thread.join();
    std::lock_guard held(p.lock);
    p.tasks.clear();
    p.jobs.clear();
    p.points.clear();
    return 0;
}

DWORD CreateAsynchCBCompletion(CompletionCallback callback, DWORD* completion) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    *completion = p.NewHandle();
    p.completions[*completion] = callback;
    return 0;
}

DWORD ReleaseCompletion(DWORD completion) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    p.completions.erase(completion);
    return 0;
}

DWORD ErrorMsg(DWORD, char* text) {
    text[0] = '\0';
    return 0;
}

DWORD ValidateIOPoint(const char* device, const char* item, DWORD, VARTYPE* type, WORD* access) {
    const Item* found = FindItem(device, item);
    if (found == nullptr) return kUnknownItem;
    *type = found->type;
    *access = found->access;
    return 0;
}

DWORD CreateIOPoint(const char* device, const char* item, DWORD, VARTYPE, DWORD* point) {
    const Item* found = FindItem(device, item);
    if (found == nullptr || found->count != 0) return kUnknownItem;
    *point = NewPoint(found);
    return 0;
}

DWORD CreateTagIOPoint(const char* item, const char* device, DWORD* point) {
    const Item* found = FindItem(device, item);
    if (found == nullptr || found->count == 0) return kTagNotFound;
    *point = NewPoint(found);
    return 0;
}

DWORD DestroyIOPoint(DWORD point) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    const auto found = p.points.find(point);
    if (found == p.points.end()) return kNoObject;
    if (found->second->count != 0) return kTagNotDestroyable;
    p.points.erase(found);
    --p.counters.livePoints;
    return 0;
}

// Id 3 copies the item's VARTYPE and id 4 its element count as a DWORD. Any other id returns 0 and
// leaves the value as it was.
DWORD GetAttribute(DWORD object, DWORD id, void* value) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    const auto found = p.points.find(object);
    if (found == p.points.end()) return kNoObject;
    if (id == 3) std::memcpy(value, &found->second->type, sizeof(VARTYPE));
    if (id == 4) {
        // A plain item has 0 in the table but is one element to the client: "Count" yields 1,
        // "Pair" yields 2.
        const DWORD count = std::max<DWORD>(found->second->count, 1);
        std::memcpy(value, &count, sizeof count);
    }
    return 0;
}

DWORD SetAttribute(DWORD, DWORD, DWORD) { return kNoObject; }
DWORD Read(DWORD, void*, DWORD, double*) { return kNoObject; }
DWORD Write(DWORD, const void*, DWORD) { return kNoObject; }

DWORD ReadA(DWORD point, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task) {
    return StartTask(Kind::Read, point, buffer, size, completion, userData, task);
}

DWORD WriteA(DWORD point, const void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task) {
    return StartTask(Kind::Write, point, const_cast<void*>(buffer), size, completion, userData, task);
}

DWORD Advise(DWORD point, DWORD, BOOL, void* buffer, DWORD size, DWORD completion, DWORD userData, DWORD* task) {
    return StartTask(Kind::Advise, point, buffer, size, completion, userData, task);
}

// Only queues the end of an advise, which is finished once the final job is delivered, so the
// order is Stop, Wait, Clear. A second Stop adds no second final delivery, and a read or write
// simply runs to its normal completion.
DWORD Stop(DWORD handle) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    const auto found = p.tasks.find(handle);
    if (found == p.tasks.end()) return kNoTask;
    if (found->second.kind == Kind::Advise && !found->second.stopping) {
        found->second.stopping = true;
        p.Push(handle, true);
    }
    return 0;
}

// An unknown handle counts as cleared already and gives 0, where Stop would give kNoTask.
DWORD Clear(DWORD handle) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    const auto found = p.tasks.find(handle);
    if (found == p.tasks.end()) return 0;
    if (!found->second.finished) return kNotFinished;
    if (found->second.kind == Kind::Advise) --p.counters.liveAdvises;
    p.tasks.erase(found);
    return 0;
}

// Waits until all the tasks are finished. Repeated handles are folded on success: 1005, 1005, 1009
// comes back as 1005, 1009 with a count of 2. On an error or a timeout the array and the count are
// unchanged.
DWORD WaitForGroup(DWORD* handles, DWORD* count, DWORD timeoutMs, BOOL) {
    Probe& p = TheProbe();
    std::unique_lock held(p.lock);
    // The hook is taken out of the probe before it runs, so it fires once even if it waits itself,
    // and it runs unlocked so that it can use the probe's entry points.
    if (const auto hook = std::exchange(p.waitHook, {})) {
        held.unlock();
        hook.run(hook.context);
        held.lock();
    }
    std::vector<DWORD> unique;
    for (DWORD i = 0; i < *count; ++i) {
        if (std::find(unique.begin(), unique.end(), handles[i]) == unique.end()) unique.push_back(handles[i]);
    }
    for (DWORD handle : unique) {
        if (p.tasks.count(handle) == 0) return kNoTask;
    }
    const auto allFinished = [&] {
        return std::all_of(unique.begin(), unique.end(), [&](DWORD h) {
            const auto found = p.tasks.find(h);
            // A task that another thread clears during the wait counts as finished; otherwise the
            // wait could not end.
            return found == p.tasks.end() || found->second.finished;
        });
    };
    if (timeoutMs == kInfinite) {
        p.changed.wait(held, allFinished);
    } else if (!p.changed.wait_for(held, std::chrono::milliseconds(timeoutMs), allFinished)) {
        return kTimedOut;
    }
    std::copy(unique.begin(), unique.end(), handles);
    *count = static_cast<DWORD>(unique.size());
    return 0;
}

DWORD Wait(DWORD handle, DWORD timeoutMs) {
    DWORD count = 1;
    return WaitForGroup(&handle, &count, timeoutMs, TRUE);
}

DWORD GetDeviceList(char*** names, char*** addresses) {
    *names = nullptr;
    *addresses = nullptr;
    return 32800;
}

DWORD GetDeviceIOPointList(const char*, char*** names, char*** items, short** types, short** access) {
    *names = nullptr;
    *items = nullptr;
    *types = nullptr;
    *access = nullptr;
    return kTagNotFound;
}

void ProbeReadCounters(ProbeCounters* out) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    *out = p.counters;
}

long long ProbeCell(const char* item) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    return p.cells[item];
}

void ProbeSetCell(const char* item, long long value) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    p.cells[item] = value;
}

void ProbeSetStatus(const char* item, DWORD status) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    p.statuses[item] = status;
}

void ProbeDeliverAdvises() {
    Probe& p = TheProbe();
    std::unique_lock held(p.lock);
    const DWORD before = p.counters.deliveries;
    p.FloodAdvises();
    const std::size_t expected = p.jobs.size();
    p.changed.notify_all();
    // A job leaves the queue before its completion runs, so an empty queue alone would be too
    // early; the counter moves only after the completion returns. With 5 deliveries so far and two
    // jobs queued, this waits for 7.
    p.changed.wait(held, [&] { return p.jobs.empty() && p.counters.deliveries >= before + expected; });
}

void ProbeSetWaitHook(void (*hook)(void*), void* context) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    p.waitHook = {hook, context};
}

// Switching off stops new rounds, but jobs already queued are still delivered.
void ProbeSetFlood(BOOL on) {
    Probe& p = TheProbe();
    std::lock_guard held(p.lock);
    p.flood = on != FALSE;
    p.changed.notify_all();
}

}  // extern "C"
