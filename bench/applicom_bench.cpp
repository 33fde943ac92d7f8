// What the Applicom server costs per synchronous word read of a board's database, beside the board library
// itself, both at the same latency per library call (the stand-in's `latency`, the board's own time):
//   - the floor: the stand-in's getword called in a loop from a thread that opened the library;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of a local word item
//     (one getword in the resource's worker, and the task's way there and back).
// Each reports reads per second; the run ends with the server's rate over the floor's.
// And what a cycle of 100 advises at one rate costs, counted from the stand-in's side:
//   - on one board: words 0 to 99 of its database (getword calls per cycle);
//   - on one equipment of a protocol 8 channel: every second address unit from 0 to 198, a word's width
//     (transcyc calls per cycle, the cyclic function read);
// "requests_per_scan" against "minimum" (one when they are batched), and cycles per second beside the floor's
// getword calls per second, the least a cycle's one call costs (a cycle is due every kCycleRateMs).
//
// Run by hand, in a release build without sanitizers: bin/applicom_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/advise_scan.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "bench/read_await.h"
#include "platform/applicom/applicom_control.h"
#include "platform/win32/library.h"
#include "tests/serverhost/sarnet_host.h"

namespace {

constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_StandInGetwordLoop";
constexpr const char* kServer = "BM_ServerReadWord";
constexpr const char* kCycles = "cycles/s";
constexpr const char* kBoardCycles = "BM_ServerAdvise100OnABoard";
constexpr const char* kEquipmentCycles = "BM_ServerAdvise100OnAnEquipment";
constexpr unsigned kLatencyMicroseconds = 200;
constexpr int kAdvises = 100;
constexpr DWORD kCycleRateMs = 10;
constexpr std::uint16_t kValue = 0x1234;

using DatabaseFn = void (*)(short* board, short* count, short* address, void* data, short* status);
using StatusFn = void (*)(short* status);

// Board 1 with kValue at word 100, each call taking the latency.
bool SetUpBoard(qy::ApplicomControl& control) {
    std::uint16_t value = kValue;
    control.Reset();
    control.SetLatency(kLatencyMicroseconds);
    return control.AddBoard(1) == 0 && control.WriteBoard(1, 3, 100, 1, &value) == 0;
}

void BM_StandInGetwordLoop(benchmark::State& state) {
    HMODULE module = LoadLibrary((std::string(QY_APPLICOM_DIR) + "/Applicom.dll").c_str());
    qy::ApplicomControl control;
    const auto initbus = module != nullptr ? reinterpret_cast<StatusFn>(GetProcAddress(module, "initbus")) : nullptr;
    const auto exitbus = module != nullptr ? reinterpret_cast<StatusFn>(GetProcAddress(module, "exitbus")) : nullptr;
    const auto getword = module != nullptr ? reinterpret_cast<DatabaseFn>(GetProcAddress(module, "getword")) : nullptr;
    if (getword == nullptr || initbus == nullptr || exitbus == nullptr || !control.Bind(module) ||
        !SetUpBoard(control)) {
        state.SkipWithError("the stand-in could not be set up");
        if (module != nullptr) FreeLibrary(module);
        return;
    }
    short status = 0;
    initbus(&status);
    for (auto _ : state) {
        short board = 1, count = 1, address = 100;
        std::uint16_t value = 0;
        getword(&board, &count, &address, &value, &status);
        if (status != 0 || value != kValue) {
            state.SkipWithError("the stand-in's getword failed");
            break;
        }
    }
    exitbus(&status);
    control.Reset();
    FreeLibrary(module);
    qy::bench::ReportRate(state, kRate);
    qy::bench::ReportRate(state, kCycles);
}
BENCHMARK(BM_StandInGetwordLoop)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

class BenchBoard : public qy::sarnet::test::SarnetHostTest {
public:
    using SarnetHostTest::Control;

protected:
    void SetUp() override {
        SarnetHostTest::SetUp();
        ASSERT_TRUE(SetUpBoard(Control()));
    }
};

// Board 2's channel 1 with protocol 8 and equipment 12 of kind 0, whose words take two address units.
class BenchEquipment : public BenchBoard {
protected:
    void SetUp() override {
        BenchBoard::SetUp();
        ASSERT_EQ(Control().AddBoard(2), 0);
        ASSERT_EQ(Control().SetChannel(5, 8), 0);
        ASSERT_EQ(Control().SetEquipment(5, 12, 0), 0);
        ASSERT_EQ(Control().SetEquipmentUnits(5, 12, 3, 2), 0);
    }
};

// kAdvises advises at kCycleRateMs on items item(0) to item(kAdvises - 1) of the host's device "PLC", the
// stand-in's calls of entry counted.
template <class Fixture>
void RunAdviseCycles(benchmark::State& state, const qy::test::ResourceDef& resource,
                     const qy::test::DeviceDef& device, const char* entry, int unitsApart) {
    qy::bench::BenchHost<Fixture> host;
    if (!host.Open({resource}, {device})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    std::vector<DWORD> points;
    for (int i = 0; i < kAdvises; ++i) points.push_back(host.Point("PLC", "W" + std::to_string(i * unitsApart), VT_I2));
    qy::bench::RunAdviseScan(state, host.api(), points, kCycleRateMs, [&] { return host.Control().Calls(entry); });
    qy::bench::ReportRate(state, kCycles);
}

void BM_ServerAdvise100OnABoard(benchmark::State& state) {
    RunAdviseCycles<BenchBoard>(state, qy::sarnet::test::LocalResource("Board1", 1),
                                qy::sarnet::test::LocalDevice("PLC", "Board1"), "getword", 1);
}
BENCHMARK(BM_ServerAdvise100OnABoard)->Apply(qy::bench::ScanOptions);

void BM_ServerAdvise100OnAnEquipment(benchmark::State& state) {
    RunAdviseCycles<BenchEquipment>(state, qy::sarnet::test::ImageResource("Chan", 2, 1, 8),
                                    qy::sarnet::test::ImageDevice("PLC", "Chan", "12"), "transcyc", 2);
}
BENCHMARK(BM_ServerAdvise100OnAnEquipment)->Apply(qy::bench::ScanOptions);

void BM_ServerReadWord(benchmark::State& state) {
    qy::bench::RunServerReads<BenchBoard, std::uint16_t>(
        state, kRate, {qy::sarnet::test::LocalResource("Board1", 1)}, {qy::sarnet::test::LocalDevice("PLC", "Board1")}, "PLC",
        "W100", VT_I2, kValue);
}
BENCHMARK(BM_ServerReadWord)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qy::bench::RateReporter reporter(kRate);
    if (!qy::bench::RunWith(reporter, argc, argv)) return 1;
    reporter.PrintRatio(kFloor, "stand-in getword loop", kServer, "server synchronous word read");
    for (const char* cycles : {kBoardCycles, kEquipmentCycles}) {
        std::printf("%s: %.2f library calls per cycle (minimum %.0f)\n", cycles,
                    reporter.Value("requests_per_scan", cycles), reporter.Value("minimum", cycles));
        reporter.PrintRatioOf(kCycles, kFloor, "stand-in getword loop", cycles, cycles,
                              " (a cycle is due every 10 ms)");
    }
    return 0;
}
