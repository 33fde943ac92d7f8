// The task engine's costs. (a) One ReadA + Wait round trip through a manager's worker on an item whose
// transfer does nothing, with the synchronous-callback completion that Read uses, next to the floor for
// any such design: handing a request to another thread and back on a condition variable. (b) Advise
// results delivered per second through an asynchronous-callback completion, 1,000 advises at rate 0 on
// one resource.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/completions/asynch_cb_completion.h"
#include "framework/completions/client.h"
#include "framework/managers/comm_mgr.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/objects/object_manager.h"
#include "framework/completions/synch_cb_completion.h"
#include "framework/objects/tag_tables.h"
#include "framework/tasks/task.h"
#include "framework/base/time_base.h"

namespace {

using namespace qy;

class IdleDevice : public CDevice {
public:
    IdleDevice(const std::string& name, CCommMgr* manager) : CDevice(name, "", manager, 0) {}
};

// The base transfer: good quality, no bytes on any wire.
class IdleItem : public CIOPoint {
public:
    explicit IdleItem(const std::string& device) : CIOPoint(device, "idle", 2, 18 /* VT_UI2 */) {}
};

// One resource with one device; everything goes again at the end.
class Engine {
public:
    Engine() {
        InitTimeBase();
        NewStartedCommMgr<CCommMgr>(manager_, "BENCH");
        TheDeviceTagTable().Insert("dev", NewObject<IdleDevice>("dev", manager_), 0);
    }
    ~Engine() {
        DestroyAllCommMgrs();
        StopAsynchCallbackThread();
        CWZObjectMgr::Global().DestroyAll();
        TheDeviceTagTable().RemoveAll();
    }
    DWORD NewItem() { return NewObject<IdleItem>("dev")->Handle(); }

private:
    CCommMgr* manager_ = nullptr;
};

void Ignore(DWORD, DWORD, void*, DWORD, double, DWORD) {}

void BM_ReadAWaitRoundTrip(benchmark::State& state) {
    Engine engine;
    const DWORD item = engine.NewItem();
    const DWORD completion = NewObject<CSynchCBCompletion>(&Ignore)->Handle();
    std::array<BYTE, 4> buffer{};
    for (auto _ : state) {
        DWORD task = 0;
        StartRead(item, buffer.data(), 4, completion, 0, &task);
        WaitTask(task, INFINITE);
        ClearTask(task);
    }
}
BENCHMARK(BM_ReadAWaitRoundTrip)->UseRealTime();

// The floor: a request handed to a waiting thread and its answer handed back, both on condition variables.
void BM_CondVarHandoffBaseline(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    bool request = false;
    bool answer = false;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return request || quit; });
            if (quit) {
                return;
            }
            request = false;
            answer = true;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        request = true;
        changed.notify_all();
        changed.wait(lock, [&] { return answer; });
        answer = false;
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    changed.notify_all();
    worker.join();
}
BENCHMARK(BM_CondVarHandoffBaseline)->UseRealTime();

std::atomic<std::uint64_t> delivered{0};
void Count(DWORD, DWORD, void*, DWORD, double, DWORD) { delivered.fetch_add(1, std::memory_order_relaxed); }

void BM_AdviseResultsPerSecond(benchmark::State& state) {
    Engine engine;
    const DWORD item = engine.NewItem();
    const DWORD completion = NewObject<CAsynchCBCompletion>(&Count)->Handle();
    constexpr int kAdvises = 1000;
    std::vector<std::array<BYTE, 4>> buffers(kAdvises);
    std::vector<DWORD> advises(kAdvises);
    for (int i = 0; i < kAdvises; ++i) {
        StartAdvise(item, 0, FALSE, buffers[static_cast<std::size_t>(i)].data(), 4, completion, 0,
                    &advises[static_cast<std::size_t>(i)]);
    }
    constexpr std::uint64_t kBatch = 50'000;
    std::uint64_t counted = 0;
    for (auto _ : state) {
        const std::uint64_t start = delivered.load();
        while (delivered.load() - start < kBatch) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        counted += delivered.load() - start;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(counted));
    for (DWORD advise : advises) {
        StopTask(advise);
    }
    for (DWORD advise : advises) {
        WaitTask(advise, INFINITE);
    }
}
BENCHMARK(BM_AdviseResultsPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
