#pragma once
// What a process costs while its threads work on their own: each iteration of the benchmark's loop is one
// wall interval of sleep on the benchmark's thread; the counters are the process's CPU time over the
// intervals in % of one core, and the results that `delivered` counted per second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace qy::bench {

inline double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Delivered>
void MeasureIdleCpu(benchmark::State& state, Delivered delivered, const std::string& resultsCounter,
                    std::chrono::seconds interval = std::chrono::seconds(3)) {
    double cpu = 0.0;
    double wall = 0.0;
    std::uint64_t results = 0;
    for (auto _ : state) {
        const std::uint64_t before = delivered();
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(interval);
        cpu += ProcessCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        results += delivered() - before;
    }
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
    state.counters[resultsCounter] = static_cast<double>(results) / wall;
}

}  // namespace qy::bench
