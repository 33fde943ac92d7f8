// The task engine's costs as a host sees them, through the exported C API of the test kit's device server
// (loaded from its "Launch" value, every call taking the server-state hold as a host's does).
//   (a) One ReadA + Wait + Clear round trip with the synchronous-callback completion, while 10 or 10,000
//       advises at 1 s are parked in the same resource's queue, next to the floor for any such design:
//       handing a request to another thread and back on a condition variable.
//   (b) Idle CPU: 1,000 or 10,000 advises at 1 s delivering every cycle (on change off) to an
//       asynchronous callback; process CPU time over a wall interval, as % of one core.
//   (c) Advise results delivered per second, 1,000 advises at rate 0 on one resource.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/idle_cpu.h"
#include "tests/serverhost/vexa_host.h"

namespace {

using namespace qy;
using namespace qy::test;

constexpr DWORD kOneSecond = 1000;

std::atomic<std::uint64_t> delivered{0};
void Count(DWORD, DWORD, void*, DWORD, double, DWORD) { delivered.fetch_add(1, std::memory_order_relaxed); }
void Ignore(DWORD, DWORD, void*, DWORD, double, DWORD) {}

// The test kit's server, registered, configured with one device on one resource and initialised.
class EngineHost : public HostTest {
public:
    ~EngineHost() override {
        EndAdvises();
        TearDown();
    }
    void TestBody() override {}

    bool Open() {
        SetUp();
        if (::testing::Test::HasFatalFailure()) return false;
        Configure(true, {{"PLC", "1", "MEM"}}, {});
        return api().InitializeVEXAServer() == 0 && api().CreateAsynchCBCompletion(&Count, &async_) == 0 &&
               api().CreateSynchCBCompletion(&Ignore, &sync_) == 0 &&
               api().CreateIOPoint("PLC", "R0", 1, kUI2, &point_) == 0;
    }
    using HostTest::api;

    DWORD point() const { return point_; }
    DWORD sync() const { return sync_; }

    // count advises on their own register at rate, every cycle delivered to the counting callback.
    bool StartAdvises(int count, DWORD rate) {
        DWORD item = 0;
        if (api().CreateIOPoint("PLC", "R1", 1, kUI2, &item) != 0) return false;
        buffers_.resize(static_cast<std::size_t>(count));
        advises_.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < advises_.size(); ++i) {
            if (api().Advise(item, rate, FALSE, &buffers_[i], sizeof(WORD), async_, 0, &advises_[i]) != 0) return false;
        }
        return true;
    }
    // Waits until every advise has delivered its first result, so that what follows finds them parked.
    void AwaitFirstResults() {
        while (delivered.load() < advises_.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    void EndAdvises() {
        for (DWORD advise : advises_) api().Stop(advise);
        for (DWORD advise : advises_) {
            api().Wait(advise, kInfinite);
            api().Clear(advise);
        }
        advises_.clear();
    }

    DWORD async_ = 0;
    DWORD sync_ = 0;
    DWORD point_ = 0;
    std::vector<WORD> buffers_;
    std::vector<DWORD> advises_;
};

// Opens host with count advises at rate running; false (the benchmark skipped) when that fails. With
// awaitFirst, returns once every advise has delivered its first result.
bool OpenWithAdvises(EngineHost& host, benchmark::State& state, int count, DWORD rate, bool awaitFirst) {
    delivered = 0;
    if (!host.Open() || !host.StartAdvises(count, rate)) {
        state.SkipWithError("the test server did not start");
        return false;
    }
    if (awaitFirst) host.AwaitFirstResults();
    return true;
}

void BM_ReadAWaitClear(benchmark::State& state) {
    EngineHost host;
    if (!OpenWithAdvises(host, state, static_cast<int>(state.range(0)), kOneSecond, true)) return;
    WORD value = 0;
    for (auto _ : state) {
        DWORD task = 0;
        host.api().ReadA(host.point(), &value, sizeof value, host.sync(), 0, &task);
        host.api().Wait(task, kInfinite);
        host.api().Clear(task);
    }
}
BENCHMARK(BM_ReadAWaitClear)->ArgName("parked")->Arg(10)->Arg(10'000)->UseRealTime();

// The floor: a request handed to a waiting thread and its answer handed back, both on condition variables.
void BM_CondVarRoundTrip(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    bool request = false;
    bool answer = false;
    bool quit = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return request || quit; });
            if (quit) return;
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
BENCHMARK(BM_CondVarRoundTrip)->UseRealTime();

// Each iteration: a 3 s wall interval with the advises running (idle_cpu.h).
void BM_IdleCpu(benchmark::State& state) {
    EngineHost host;
    if (!OpenWithAdvises(host, state, static_cast<int>(state.range(0)), kOneSecond, true)) return;
    qy::bench::MeasureIdleCpu(state, [] { return delivered.load(); }, "results_per_s");
}
BENCHMARK(BM_IdleCpu)->ArgName("advises")->Arg(1'000)->Arg(10'000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_AdviseResultsPerSecond(benchmark::State& state) {
    EngineHost host;
    if (!OpenWithAdvises(host, state, 1000, 0, false)) return;
    constexpr std::uint64_t kBatch = 50'000;
    std::uint64_t counted = 0;
    for (auto _ : state) {
        const std::uint64_t start = delivered.load();
        while (delivered.load() - start < kBatch) std::this_thread::sleep_for(std::chrono::microseconds(200));
        counted += delivered.load() - start;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(counted));
}
BENCHMARK(BM_AdviseResultsPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
