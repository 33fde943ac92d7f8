// What the Allen-Bradley server adds to the data-table library's own transfers, on the dtl32.dll stand-in
// (platform/dtl32) at one latency for every benchmark:
//   - the floor: forty reads of N7:0 to N7:39 kept in flight by a loop of the library's own (defined, read
//     with a completion procedure, the next forty started when the last has ended);
//   - the server, bound by a host from its "Launch" value: forty ReadA on items N7:0 to N7:39 each round,
//     every task waited for;
//   - a hundred advises at one rate on N7:0 to N7:99, on a device that groups them (blocks of 64 bytes, gaps of
//     8 elements) and on one that does not: the library's reads per scan.
// The run ends with the server's transactions per second over the floor's.
//
// Run by hand, in a release build without sanitizers: bin/wenlow_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bench/advise_scan.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "servers/vendor/allen-bradley/protocol/dtl_api.h"
#include "tests/serverhost/wenlow_host.h"

namespace {

using qy::wenlow::test::Plc5;
using qy::wenlow::test::WenlowHostTest;

constexpr const char* kRate = "transactions/s";
constexpr const char* kFloor = "BM_LibraryFloor";
constexpr const char* kServer = "BM_ServerReadA";
constexpr int kInFlight = 40;
constexpr unsigned kLatencyUs = 1000;

void ReportTransactions(benchmark::State& state, int perIteration) {
    state.counters[kRate] = benchmark::Counter(static_cast<double>(state.iterations()) * perIteration,
                                               benchmark::Counter::kIsRate);
}

// The server's host on the fixture's network; Ready sets up the network without starting the server, for the
// floor, which drives the library itself.
class Host : public qy::bench::BenchHost<WenlowHostTest> {
public:
    bool Ready() {
        SetUp();
        return !::testing::Test::HasFatalFailure();
    }
    qy::Dtl32Control& Control() { return dtl_; }
};

// The transfers of one round still running, counted down by the library's completion procedure.
struct Round {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    bool failed = false;

    static Round& Get() {
        static Round round;
        return round;
    }
    static void Completed(DWORD, DWORD status) {
        Round& r = Get();
        std::lock_guard lock(r.mutex);
        r.failed = r.failed || status != 0;
        if (--r.running == 0) r.ended.notify_all();
    }
};

void BM_LibraryFloor(benchmark::State& state) {
    Host host;
    qy::ab::DtlLibrary library;
    if (!host.Ready() || library.Load(QY_DTL32_PATH) != 0) {
        state.SkipWithError("the stand-in could not be set up");
        return;
    }
    host.Control().SetLatency(kLatencyUs);
    const qy::ab::DtlApi& dtl = library.Api();
    std::vector<DWORD> ids(kInFlight);
    std::vector<std::uint16_t> buffers(kInFlight);
    bool ready = dtl.Init(64000) == 0 && dtl.DriverOpen(0, "AB_ETH-1", 2000) == 0;
    for (int i = 0; ready && i < kInFlight; ++i) {
        const std::string text = "N7:" + std::to_string(i) + ",1,WORD,MODIFY,AB:LOCAL/C:2,12,PLC5,0";
        ready = dtl.Define(&ids[i], text.c_str()) == 0;
    }
    if (!ready) state.SkipWithError("the library refused its set-up");
    Round& round = Round::Get();
    for (auto _ : state) {
        if (!ready) break;
        std::unique_lock lock(round.mutex);
        round.running = kInFlight;
        round.failed = false;
        lock.unlock();
        for (int i = 0; i < kInFlight; ++i) {
            if (dtl.Read(ids[i], &buffers[i], 2000, &Round::Completed, static_cast<DWORD>(i)) != 0) {
                Round::Completed(0, 1);
            }
        }
        lock.lock();
        round.ended.wait(lock, [&] { return round.running == 0; });
        if (round.failed) {
            state.SkipWithError("a transfer failed");
            break;
        }
    }
    ReportTransactions(state, kInFlight);
    dtl.Uninit(0);
}
// Five repetitions each: the stand-in's latency is at the scheduler's mercy; the ratio takes the medians.
BENCHMARK(BM_LibraryFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ServerReadA(benchmark::State& state) {
    Host host;
    if (!host.Open({}, {Plc5()})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    host.Control().SetLatency(kLatencyUs);
    const qy::test::VexaApi& api = host.api();
    std::vector<DWORD> points;
    for (int i = 0; i < kInFlight; ++i) points.push_back(host.Point("PLC5", "N7:" + std::to_string(i), VT_I2));
    DWORD completion = 0;
    if (std::find(points.begin(), points.end(), DWORD{0}) != points.end() ||
        api.CreateAsynchCBCompletion(qy::bench::ScanCount::Record, &completion) != 0) {
        state.SkipWithError("an item or the completion could not be made");
        return;
    }
    std::vector<std::uint16_t> buffers(kInFlight);
    std::vector<DWORD> tasks(kInFlight);
    for (auto _ : state) {
        bool good = true;
        for (int i = 0; i < kInFlight; ++i) {
            good = api.ReadA(points[i], &buffers[i], sizeof buffers[i], completion, static_cast<DWORD>(i), &tasks[i]) == 0 && good;
        }
        for (int i = 0; i < kInFlight; ++i) {
            good = api.Wait(tasks[i], 10'000) == 0 && good;
            api.Clear(tasks[i]);
        }
        if (!good) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    ReportTransactions(state, kInFlight);
    // How many of the forty the library held at once: the server's share of the gap to the floor is its own
    // hand-offs (queue, worker, callback thread) when this is near forty.
    state.counters["most_outstanding"] = host.Control().MostOutstanding();
    api.ReleaseCompletion(completion);
}
BENCHMARK(BM_ServerReadA)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

// A hundred advises at one rate on N7:0 to N7:99; requests_per_scan counts the library's reads. A block holds
// at most 31 words (64 bytes), so the fewest reads that cover them grouped is 4.
void AdviseScan(benchmark::State& state, const std::string& settings, std::size_t minimum) {
    Host host;
    if (!host.Open({}, {Plc5(settings)})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    host.Control().SetLatency(kLatencyUs);
    std::vector<DWORD> points;
    for (int i = 0; i < 100; ++i) points.push_back(host.Point("PLC5", "N7:" + std::to_string(i), VT_I2));
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs,
                             [&] { return host.Control().Calls(qy::dtl_ordinal::kRead); }, minimum);
}
void BM_AdviseScanGrouped(benchmark::State& state) { AdviseScan(state, "/MaxBlockSize=64;/MaxGapSize=8", 4); }
void BM_AdviseScanUngrouped(benchmark::State& state) { AdviseScan(state, "", 100); }
BENCHMARK(BM_AdviseScanGrouped)->Apply(qy::bench::ScanOptions);
BENCHMARK(BM_AdviseScanUngrouped)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) {
    return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer);
}
