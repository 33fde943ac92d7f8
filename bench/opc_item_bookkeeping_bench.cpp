// The OPC server's item bookkeeping: AddItems of one group, and RemoveGroup of that group with its items,
// at 1,000 items (the baseline) and at 10,000, in one run on one simulation server configured with 10,000
// tags. Reported: microseconds per item at each size, of wall time and of the process's CPU time (server,
// device server and its worker all run in this process; the CPU figures suffer less from a loaded
// machine), as medians of alternating rounds, and the ratios of the larger size to the smaller, which
// stay near 1 when the cost per item does not grow with the group.
// The argument says whether the group is active (every item then starts and ends a device advise).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/opc_bench_session.h"

namespace {

using namespace qy;
using namespace qy::opc;
using namespace qy::opc::bench;

constexpr std::size_t kSmall = 1'000;
constexpr std::size_t kLarge = 10'000;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double CpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct PerItem {
    std::vector<double> add;
    std::vector<double> remove;
    std::vector<double> addCpu;
    std::vector<double> removeCpu;
};

// One group of the first `count` tags made and removed; false when an item could not be added.
bool AddAndRemove(IOPCServer& server, BOOL active, const std::vector<std::string>& tags, std::size_t count,
                  PerItem& perItem) {
    const std::vector<std::string> some(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(count));
    const auto addStart = Clock::now();
    const double addCpuStart = CpuMicroseconds();
    BenchGroup group = AddBenchGroup(server, active, 1000, some);
    const double add = MicrosecondsSince(addStart);
    const double addCpu = CpuMicroseconds() - addCpuStart;
    if (!group.items) return false;
    const bool complete = group.itemHandles.size() == count;
    const auto removeStart = Clock::now();
    const double removeCpuStart = CpuMicroseconds();
    server.RemoveGroup(group.handle, TRUE);
    const double remove = MicrosecondsSince(removeStart);
    const double removeCpu = CpuMicroseconds() - removeCpuStart;
    const auto items = static_cast<double>(count);
    perItem.add.push_back(add / items);
    perItem.remove.push_back(remove / items);
    perItem.addCpu.push_back(addCpu / items);
    perItem.removeCpu.push_back(removeCpu / items);
    return complete;
}

void Report(benchmark::State& state, const std::string& what, const std::vector<double>& small,
            const std::vector<double>& large) {
    state.counters[what + "_us_per_item_1k"] = Median(small);
    state.counters[what + "_us_per_item_10k"] = Median(large);
    state.counters[what + "_ratio_10k_to_1k"] = Median(large) / Median(small);
}

void BM_AddItemsAndRemoveGroupPerItem(benchmark::State& state) {
    const BOOL active = state.range(0) != 0 ? TRUE : FALSE;
    std::vector<std::string> tags;
    for (std::size_t i = 0; i < kLarge; ++i) tags.push_back("R" + std::to_string(i));
    SimulationSession session(state, tags, "random:0:1000000", "VT_R8");
    if (!session.Started()) return;
    ComPtr<IOPCServer> server = opcclient::CreateServer(SimulationBuild().clsid);
    for (auto _ : state) {
        PerItem small;
        PerItem large;
        for (int round = 0; round < kRounds; ++round) {
            if (!AddAndRemove(*server.Get(), active, tags, kSmall, small) ||
                !AddAndRemove(*server.Get(), active, tags, kLarge, large)) {
                state.SkipWithError("an item could not be added");
                return;
            }
        }
        Report(state, "add", small.add, large.add);
        Report(state, "add_cpu", small.addCpu, large.addCpu);
        Report(state, "remove_group", small.remove, large.remove);
        Report(state, "remove_group_cpu", small.removeCpu, large.removeCpu);
    }
}
BENCHMARK(BM_AddItemsAndRemoveGroupPerItem)
    ->ArgName("active")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
