// Data-change updates that the OPC server delivers to one advise sink: 1,000 simulation items that change
// on every device cycle, in one active group at update rate 0 (the fastest: the update scan visits the
// group on every pass). Reported: item updates delivered per second, and the process's CPU time per
// delivered update (the server, the device server and its worker all run in this process).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "bench/opc_bench_session.h"

namespace {

using namespace qy;
using namespace qy::opc;
using namespace qy::opc::bench;

constexpr int kItems = 1000;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DataChangeUpdatesToOneSink(benchmark::State& state) {
    std::vector<std::string> tags;
    for (int i = 0; i < kItems; ++i) tags.push_back("R" + std::to_string(i));
    SimulationSession session(state, tags, "random:0:1000000", "VT_R8");
    if (!session.Started()) return;
    ComPtr<IOPCServer> server = opcclient::CreateServer(SimulationBuild().clsid);
    BenchGroup group = AddBenchGroup(*server.Get(), TRUE, 0, tags);
    auto sink = ComPtr<CountingSink>::Adopt(new CountingSink);
    FORMATETC format = Format(OpcStreamFormats().data);
    DWORD connection = 0;
    if (group.itemHandles.size() != tags.size() || !group.data ||
        group.data->DAdvise(&format, 0, sink.Get(), &connection) != S_OK) {
        state.SkipWithError("the group could not be set up");
    } else {
        sink->WaitForItems(2 * kItems);  // past the start-up
        const std::uint64_t startItems = sink->Items();
        const double startCpu = ProcessCpuSeconds();
        for (auto _ : state) {
            if (!sink->WaitForItems(sink->Items() + kItems)) state.SkipWithError("updates stopped");
        }
        const double updates = static_cast<double>(sink->Items() - startItems);
        state.counters["updates_per_s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
        state.counters["cpu_us_per_update"] = updates > 0 ? (ProcessCpuSeconds() - startCpu) * 1e6 / updates : 0;
        group.data->DUnadvise(connection);
    }
    server->RemoveGroup(group.handle, TRUE);
}
BENCHMARK(BM_DataChangeUpdatesToOneSink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
