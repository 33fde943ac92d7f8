// Data-change updates that the OPC server delivers to one advise sink: 1,000 simulation items that change
// on every device cycle, in one active group at update rate 0 (the fastest: the update scan visits the
// group on every pass). Reported: item updates delivered per second, and the process's CPU time per
// delivered update (the server, the device server and its worker all run in this process). Then the idle
// CPU of 1,000 and 10,000 items at an update rate of 1 s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/idle_cpu.h"
#include "bench/opc_bench_session.h"

namespace {

using namespace qy;
using namespace qy::opc;
using namespace qy::opc::bench;

constexpr int kItems = 1000;

using qy::bench::ProcessCpuSeconds;

std::vector<std::string> Tags(int items) {
    std::vector<std::string> tags;
    for (int i = 0; i < items; ++i) tags.push_back("R" + std::to_string(i));
    return tags;
}

// `items` simulation items that change on every device cycle, in one active group at rateMs, advised to one
// counting sink; the benchmark is skipped when any of it cannot be set up (Ready() false).
class AdvisedGroup {
public:
    AdvisedGroup(benchmark::State& state, int items, DWORD rateMs)
        : tags_(Tags(items)), session_(state, tags_, "random:0:1000000", "VT_R8") {
        if (!session_.Started()) return;
        server_ = opcclient::CreateServer(SimulationBuild().clsid);
        group_ = AddBenchGroup(*server_.Get(), TRUE, rateMs, tags_);
        FORMATETC format = Format(OpcStreamFormats().data);
        if (group_.itemHandles.size() != tags_.size() || !group_.data ||
            group_.data->DAdvise(&format, 0, sink_.Get(), &connection_) != S_OK) {
            state.SkipWithError("the group could not be set up");
            connection_ = 0;
        }
    }
    ~AdvisedGroup() {
        if (connection_ != 0) group_.data->DUnadvise(connection_);
        if (server_) server_->RemoveGroup(group_.handle, TRUE);
    }
    AdvisedGroup(const AdvisedGroup&) = delete;
    AdvisedGroup& operator=(const AdvisedGroup&) = delete;

    bool Ready() const { return connection_ != 0; }
    CountingSink& sink() { return *sink_.Get(); }

private:
    std::vector<std::string> tags_;
    SimulationSession session_;
    ComPtr<IOPCServer> server_;
    BenchGroup group_;
    ComPtr<CountingSink> sink_ = ComPtr<CountingSink>::Adopt(new CountingSink);
    DWORD connection_ = 0;
};

void BM_DataChangeUpdatesToOneSink(benchmark::State& state) {
    AdvisedGroup group(state, kItems, 0);
    if (!group.Ready()) return;
    CountingSink& sink = group.sink();
    sink.WaitForItems(2 * kItems);  // past the start-up
    const std::uint64_t startItems = sink.Items();
    const double startCpu = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!sink.WaitForItems(sink.Items() + kItems)) state.SkipWithError("updates stopped");
    }
    const double updates = static_cast<double>(sink.Items() - startItems);
    state.counters["updates_per_s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_update"] = updates > 0 ? (ProcessCpuSeconds() - startCpu) * 1e6 / updates : 0;
}
BENCHMARK(BM_DataChangeUpdatesToOneSink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Idle CPU through the OPC server: 1,000 or 10,000 simulation items changing on every device cycle, in one
// active group at an update rate of 1 s (so each item is an advise at 1 s in the device server), sent to one
// sink. Each iteration is a 3 s wall interval (idle_cpu.h) once the first update of every item has arrived.
void BM_IdleCpuThroughServer(benchmark::State& state) {
    const auto items = static_cast<int>(state.range(0));
    AdvisedGroup group(state, items, 1000);
    if (!group.Ready()) return;
    CountingSink& sink = group.sink();
    if (!sink.WaitForItems(static_cast<std::uint64_t>(items))) {
        state.SkipWithError("the first updates did not arrive");
        return;
    }
    qy::bench::MeasureIdleCpu(state, [&] { return sink.Items(); }, "updates_per_s");
}
BENCHMARK(BM_IdleCpuThroughServer)
    ->ArgName("items")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
