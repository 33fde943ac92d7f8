// What the Modbus Plus server costs per transaction on the netlib.dll stand-in:
//   - the floor: the stand-in's own send and receive of a read of holding register 99 on an open path, called
//     by this program with no server in between;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of 4:99 through the C API;
//   - a cycle of 20 advised registers due together (rate 0), which the device merges into one read: the
//     transactions a cycle costs the stand-in are reported as transactions/cycle.
// Each reports its iterations per second (one transaction, one read, one cycle); the run ends with the
// server's read over the floor's and the batched cycle's over the read's, measured in the same run.
//
// Run by hand, in a release build without sanitizers: bin/modbus_plus_bench
#include <benchmark/benchmark.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "servers/vendor/modbus-plus/farrendel/tests/farrendel_host.h"
#include "tests/serverhost/task_load.h"

namespace {

constexpr const char* kRate = "iterations/s";
constexpr const char* kFloor = "BM_StandInBareTransaction";
constexpr const char* kServer = "BM_ServerReadRegister";
constexpr const char* kBatchedCycle = "BM_ServerBatchedCycle";
constexpr std::size_t kBatchMembers = 20;
constexpr std::uint16_t kValue = 0x1234;

using qy::farrendel::test::Adapter;
using qy::farrendel::test::FarrendelHostTest;
using qy::farrendel::test::Settings;

const std::vector<qy::test::ResourceDef> kAdapters{Adapter("MBP0", 0)};
const std::vector<qy::test::DeviceDef> kDevices{{"PLC", "DM.1", "MBP0", Settings(2, 2, 1000, 1000)}};

class BenchFarrendel : public FarrendelHostTest {
protected:
    void SetUp() override {
        FarrendelHostTest::SetUp();
        std::uint16_t value = kValue;
        net_.WriteMemory(0, "DM.1", 4, 99, 1, &value);
    }

public:
    qy::NetlibControl& Net() { return net_; }
};

void BM_StandInBareTransaction(benchmark::State& state) {
    const HMODULE module = LoadLibrary((std::string(QY_NETLIB_DIR) + "/netlib.dll").c_str());
    qy::NetlibControl net;
    if (module == nullptr || !net.Bind(module)) {
        state.SkipWithError("the stand-in could not be loaded");
        return;
    }
    net.Reset();
    std::uint16_t value = kValue;
    net.WriteMemory(0, "DM.1", 4, 99, 1, &value);
    const std::uint32_t path = net.Open("DM.1.0.0.0.0", 0);
    const std::array<std::uint8_t, 6> request{0, 3, 0, 99, 0, 1};
    std::array<std::uint8_t, 256> area{};
    for (auto _ : state) {
        if (net.Send(path, 6, request.data(), 2) != 0 || net.Receive(path, area.data(), 2) != 0 || area[3] != 0x12 ||
            area[4] != 0x34) {
            state.SkipWithError("the stand-in's reply was not the expected one");
            break;
        }
    }
    net.Close(path);
    net.Reset();
    FreeLibrary(module);
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_StandInBareTransaction)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadRegister(benchmark::State& state) {
    qy::bench::RunServerReads<BenchFarrendel, std::uint16_t>(state, kRate, kAdapters, kDevices, "PLC", "4:99", VT_UI2,
                                                             kValue);
}
BENCHMARK(BM_ServerReadRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The advises' results, counted as the callback thread delivers them.
struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;

    static Delivered& Get() {
        static Delivered delivered;
        return delivered;
    }
    static void Record(DWORD, DWORD, void*, DWORD, double, DWORD) {
        Delivered& d = Get();
        std::lock_guard lock(d.mutex);
        ++d.count;
        d.changed.notify_all();
    }
    bool WaitFor(std::size_t target) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= target; });
    }
};

// 20 registers advised at rate 0 on one slave: every cycle they are due together and go out as one read. An
// iteration is one more cycle delivered to every member.
void BM_ServerBatchedCycle(benchmark::State& state) {
    qy::bench::BenchHost<BenchFarrendel> host;
    if (!host.Open(kAdapters, kDevices)) {
        state.SkipWithError("the server could not be started");
        return;
    }
    DWORD completion = 0;
    if (host.api().CreateAsynchCBCompletion(&Delivered::Record, &completion) != 0) {
        state.SkipWithError("no completion");
        return;
    }
    std::vector<std::uint16_t> buffers(kBatchMembers);
    std::vector<DWORD> tasks;
    for (std::size_t i = 0; i < kBatchMembers; ++i) {
        const DWORD point = host.Point("PLC", "4:" + std::to_string(100 + i), VT_UI2);
        DWORD task = 0;
        if (point == 0 || host.api().Advise(point, 0, FALSE, &buffers[i], sizeof buffers[i], completion, 0, &task) != 0) {
            state.SkipWithError("an advise could not be made");
            break;
        }
        tasks.push_back(task);
    }
    Delivered& delivered = Delivered::Get();
    std::size_t target = 0;
    {
        std::lock_guard lock(delivered.mutex);
        target = delivered.count;
    }
    const unsigned sendsBefore = host.Net().Calls("send");
    const std::size_t deliveredBefore = target;
    for (auto _ : state) {
        if (tasks.size() != kBatchMembers) break;
        target += kBatchMembers;
        if (!delivered.WaitFor(target)) {
            state.SkipWithError("no cycle within the limit");
            break;
        }
    }
    const unsigned sends = host.Net().Calls("send") - sendsBefore;
    std::size_t results = 0;
    {
        std::lock_guard lock(delivered.mutex);
        results = delivered.count - deliveredBefore;
    }
    if (results >= kBatchMembers) {
        state.counters["transactions/cycle"] =
            static_cast<double>(sends) / (static_cast<double>(results) / static_cast<double>(kBatchMembers));
    }
    qy::test::EndTasks(host.api(), tasks);
    host.api().ReleaseCompletion(completion);
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerBatchedCycle)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qy::bench::RateReporter reporter(kRate);
    if (!qy::bench::RunWith(reporter, argc, argv)) return 1;
    reporter.PrintRatio(kFloor, "stand-in send and receive", kServer, "server read through the C API");
    reporter.PrintRatio(kServer, "server read", kBatchedCycle, "server cycle of 20 batched advises");
    return 0;
}
