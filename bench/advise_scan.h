#pragma once
// The requests a scan of advises costs a batching server: advises at one rate, made one by one on an idle
// line as a host's loop or an OPC AddItems makes them, counted from the controller simulator's side. Each
// iteration of the benchmark is one scan (every advise one more result), after a few scans in which the
// advises fall into step; the counter "requests_per_scan" is what the simulator received per scan against
// "minimum", the fewest requests that cover the items.
//
// Threads: the benchmark's; the results arrive on the server's callback thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/serverhost/vexa_host.h"

namespace qy::bench {

// The results each advise (user data = its index) has had, and whether any failed.
class ScanCount {
public:
    void Reset(std::size_t advises) {
        std::lock_guard lock(mutex_);
        results_.assign(advises, 0);
        failed_ = false;
    }
    void Add(DWORD advise, DWORD status) {
        std::lock_guard lock(mutex_);
        if (advise >= results_.size()) return;
        ++results_[advise];
        failed_ = failed_ || status != 0;
        changed_.notify_all();
    }
    // Waits until every advise has had `scans` results; false on a failed result or after 10 s.
    bool WaitAll(std::size_t scans) {
        std::unique_lock lock(mutex_);
        const auto done = [&] {
            return std::all_of(results_.begin(), results_.end(), [&](std::size_t n) { return n >= scans; });
        };
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return failed_ || done(); });
        return !failed_ && done();
    }

    static ScanCount& Get() {
        static ScanCount count;
        return count;
    }
    static void Record(DWORD, DWORD status, void*, DWORD, double, DWORD userData) { Get().Add(userData, status); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> results_;
    bool failed_ = false;
};

// The scans in which advises made one by one may still go out in parts: the first, while the loop makes
// them, and the next, when the first straddled an instant of the rate's grid.
inline constexpr std::size_t kScansToFallIntoStep = 3;

// One advise at rate on each of points (buffers of size bytes, at most 4; user data = index), then the
// measured scans;
// requests() is the number of requests the simulator has received so far, minimum the fewest that cover
// the points. The advises are ended afterwards.
inline void RunAdviseScan(benchmark::State& state, const qy::test::VexaApi& api, const std::vector<DWORD>& points,
                          DWORD rate, const std::function<std::size_t()>& requests, std::size_t minimum = 1,
                          DWORD size = 2) {
    if (std::find(points.begin(), points.end(), DWORD{0}) != points.end()) {
        state.SkipWithError("an item could not be made");
        return;
    }
    DWORD completion = 0;
    if (api.CreateAsynchCBCompletion(ScanCount::Record, &completion) != 0) {
        state.SkipWithError("no completion");
        return;
    }
    ScanCount& count = ScanCount::Get();
    count.Reset(points.size());
    std::vector<std::uint32_t> buffers(points.size());
    std::vector<DWORD> tasks(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        api.Advise(points[i], rate, FALSE, &buffers[i], std::min<DWORD>(size, sizeof buffers[i]), completion,
                   static_cast<DWORD>(i), &tasks[i]);
    }
    std::size_t scans = kScansToFallIntoStep;
    if (!count.WaitAll(scans)) {
        state.SkipWithError("the first scans failed");
    } else {
        const std::size_t before = requests();
        for (auto _ : state) {
            if (!count.WaitAll(++scans)) {
                state.SkipWithError("a scan failed or did not end");
                break;
            }
        }
        state.counters["requests_per_scan"] =
            static_cast<double>(requests() - before) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
        state.counters["minimum"] = static_cast<double>(minimum);
    }
    for (const DWORD task : tasks) {
        api.Stop(task);
        api.Wait(task, 10'000);
        api.Clear(task);
    }
    api.ReleaseCompletion(completion);
}

// The goal's case: twenty advises at one rate whose items fit one request.
inline constexpr int kScanAdvises = 20;
inline constexpr DWORD kScanRateMs = 100;

// The scanned items, made on host's device: item(i) for i from 0 to kScanAdvises - 1, typed vt; an item
// that cannot be made stands as 0 (RunAdviseScan then skips the benchmark).
template <class Host>
std::vector<DWORD> ScanPoints(Host& host, const std::string& device, const std::function<std::string(int)>& item,
                              VARTYPE vt) {
    std::vector<DWORD> points;
    for (int i = 0; i < kScanAdvises; ++i) points.push_back(host.Point(device, item(i), vt));
    return points;
}

// The benchmark's registration: twenty scans, timed by the wall clock.
inline void ScanOptions(benchmark::internal::Benchmark* bench) {
    bench->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace qy::bench
