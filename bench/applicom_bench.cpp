// What the Applicom server costs per synchronous word read of a board's database, beside the board library
// itself, both at the same latency per library call (the stand-in's `latency`, the board's own time):
//   - the floor: the stand-in's getword called in a loop from a thread that opened the library;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of a local word item
//     (one getword in the resource's worker, and the task's way there and back).
// Each reports reads per second; the run ends with the server's rate over the floor's.
//
// Run by hand, in a release build without sanitizers: bin/applicom_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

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
constexpr unsigned kLatencyMicroseconds = 200;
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
}
BENCHMARK(BM_StandInGetwordLoop)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

class BenchBoard : public qy::sarnet::test::SarnetHostTest {
protected:
    void SetUp() override {
        SarnetHostTest::SetUp();
        ASSERT_TRUE(SetUpBoard(Control()));
    }
};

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
    return 0;
}
