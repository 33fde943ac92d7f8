// Asynchronous device reads through the OPC server bound to the simulation device server: one group with
// one item, reads queued at most kWindow ahead of their answers on one data connection. Each read is a
// transaction (its id is never given back) that issues one device read task. Reported: transactions per
// second over the first 10,000 and over the next 100,000, and their ratio, which stays near 1 when the
// cost of a transaction does not grow with the number made before it (ids, task records, queues).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/opc_bench_session.h"

namespace {

using namespace qy;
using namespace qy::opc;
using namespace qy::opc::bench;

constexpr std::uint64_t kWindow = 64;

// Seconds for `count` reads answered; negative when a read was refused or the answers stopped.
double ReadAndWait(IOPCAsyncIO& async, DWORD connection, OPCHANDLE item, CountingSink& sink, std::uint64_t count) {
    const std::uint64_t base = sink.Streams();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t issued = 0; issued < count; ++issued) {
        if (issued >= kWindow && !sink.WaitForStreams(base + issued - kWindow + 1)) return -1;
        DWORD transaction = 0;
        HRESULT* errors = nullptr;
        const HRESULT hr = async.Read(connection, OPC_DS_DEVICE, 1, &item, &transaction, &errors);
        CoTaskMemFree(errors);
        if (hr != S_OK) return -1;
    }
    if (!sink.WaitForStreams(base + count)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AsyncDeviceReadTransactions(benchmark::State& state) {
    SimulationSession session(state, {"R0"}, "random:0:1000000", "VT_R8");
    if (!session.Started()) return;
    ComPtr<IOPCServer> server = opcclient::CreateServer(SimulationBuild().clsid);
    BenchGroup group = AddBenchGroup(*server.Get(), FALSE, 1000, {"R0"});
    auto sink = ComPtr<CountingSink>::Adopt(new CountingSink);
    FORMATETC format = Format(OpcStreamFormats().data);
    DWORD connection = 0;
    if (group.itemHandles.size() != 1 || !group.data || !group.async ||
        group.data->DAdvise(&format, 0, sink.Get(), &connection) != S_OK) {
        state.SkipWithError("the group could not be set up");
    } else {
        const OPCHANDLE item = group.itemHandles[0];
        IOPCAsyncIO& async = *group.async.Get();
        for (auto _ : state) {
            const double first = ReadAndWait(async, connection, item, *sink.Get(), 10'000);
            const double next = first > 0 ? ReadAndWait(async, connection, item, *sink.Get(), 100'000) : -1;
            if (next <= 0) {
                state.SkipWithError("a read was refused or not answered");
                break;
            }
            state.counters["tx_per_s_10k"] = 10'000 / first;
            state.counters["tx_per_s_100k"] = 100'000 / next;
            state.counters["ratio_100k_to_10k"] = (100'000 / next) / (10'000 / first);
        }
        group.data->DUnadvise(connection);
    }
    server->RemoveGroup(group.handle, TRUE);
}
BENCHMARK(BM_AsyncDeviceReadTransactions)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
