// What the Optomux device server costs per read. Both benchmarks read analog input 1 of an analog unit
// from the tests' controller simulator on a pseudo-terminal pair:
//   - the floor: the simulator's own request/reply, a bare frame written to the line and its reply read
//     back until its carriage return, by this program;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of one item.
// Each reports reads per second; the run ends with the server's figure over the floor's, both measured in
// the same run on the same kind of line.
//
// Run by hand, in a release build without sanitizers: bin/optomux_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/advise_scan.h"
#include "bench/bare_exchange.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "servers/serial/velbrin/tests/optomux_simulator.h"
#include "tests/serverhost/velbrin_host.h"
#include "tests/serialkit/pty_pair.h"

namespace {

constexpr int kUnit = 7;
constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_SimulatorBareRequestReply";
constexpr const char* kServer = "BM_ServerReadAnalogInput";

// A simulator with one analog unit (configured and cleared) on its own pseudo-terminal pair.
struct Line {
    Line() {
        auto unit = velbrin_test::SimUnit::Analog();
        unit.awaitingClear = false;
        unit.analogInputs[1] = "1234";
        sim.Add(kUnit, unit);
    }
    serialkit::PtyPair pty;
    velbrin_test::OptomuxSimulator sim{pty.master()};
};

void BM_SimulatorBareRequestReply(benchmark::State& state) {
    Line line;
    const std::string body = "07L0002";
    qy::bench::RunBareRequestReply(state, kRate, line.pty.slavePath(),
                                   ">" + body + velbrin_test::OptomuxSimulator::Checksum(body) + "\r",
                                   "A1234" + velbrin_test::OptomuxSimulator::Checksum("1234") + "\r");
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_SimulatorBareRequestReply)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadAnalogInput(benchmark::State& state) {
    Line line;
    using namespace qy::velbrin::test;
    qy::bench::RunServerReads<VelbrinHostTest, std::int32_t>(
        state, kRate, {{"COM1", line.pty.slavePath(), 1000}},
        {Analog("Ana", std::to_string(kUnit), "COM1", Settings(1, 1))}, "Ana", "16:1", VT_I4, 0x234);
}
BENCHMARK(BM_ServerReadAnalogInput)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Twenty advises at one rate on the unit's sixteen analog inputs (four of them twice), made one by one: the
// frames a scan costs (goal: one, the frame that reads every position).
void BM_ServerAdviseScan(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<qy::velbrin::test::VelbrinHostTest> host;
    using namespace qy::velbrin::test;
    if (!host.Open({{"COM1", line.pty.slavePath(), 1000}},
                   {Analog("Ana", std::to_string(kUnit), "COM1", Settings(1, 1))})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const std::vector<DWORD> points = qy::bench::ScanPoints(
        host, "Ana", [](int i) { return "16:" + std::to_string(i % 16); }, VT_I4);
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs,
                             [&] { return line.sim.Requests().size(); }, 1, 4);
}
BENCHMARK(BM_ServerAdviseScan)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) { return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer); }
