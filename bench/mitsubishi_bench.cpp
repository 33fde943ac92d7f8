// What the Mitsubishi device server costs per read. Both benchmarks read data register 100 of the tests'
// controller simulator (servers/serial/kembrel/tests/mitsubishi_simulator.h) on a pseudo-terminal pair:
//   - the floor: the simulator's own request/reply, a bare read request written to the line, its reply read
//     whole and the acknowledgement sent, by this program;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of one item.
// Each reports reads per second; the run ends with the server's figure over the floor's, both measured in
// the same run on the same kind of line.
//
// Run by hand, in a release build without sanitizers: bin/mitsubishi_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/advise_scan.h"
#include "bench/bare_exchange.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "platform/com/oleauto.h"
#include "tests/serverhost/kembrel_host.h"
#include "servers/serial/kembrel/tests/mitsubishi_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace {

constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_SimulatorBareRequestReply";
constexpr const char* kServer = "BM_ServerReadWord";

// The simulator with D100 holding 0x1234, on its own pseudo-terminal pair.
struct Line {
    Line() { sim.Set("D", 100, 0x1234); }
    serialkit::PtyPair pty;
    kembrel_test::MitsubishiSimulator sim{pty.master()};
};

void BM_SimulatorBareRequestReply(benchmark::State& state) {
    Line line;
    const std::string body = "00FFWR0D010001";
    const std::string replyBody = "00FF1234\x03";
    qy::bench::RunBareRequestReply(state, kRate, line.pty.slavePath(), "\x05" + body + kembrel_test::SumOf(body),
                                   "\x02" + replyBody + kembrel_test::SumOf(replyBody), "\x06" "00FF");
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_SimulatorBareRequestReply)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadWord(benchmark::State& state) {
    Line line;
    qy::bench::RunServerReads<kembrel_test::KembrelHostTest, std::uint16_t>(
        state, kRate, {{"COM1", line.pty.slavePath(), 1000}},
        {kembrel_test::Device("PLC", "Station=00;PC=FF;Wait=0;Batch=0")}, "PLC", "11:D0100", VT_UI2, 0x1234);
}
BENCHMARK(BM_ServerReadWord)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Twenty advises at one rate on D100 to D119 of an FX device with batching on, made one by one: the read
// requests a scan costs (goal: one; the master's acknowledgements are not counted).
void BM_ServerAdviseScan(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<kembrel_test::KembrelHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath(), 1000}},
                   {kembrel_test::Device("PLC", "Station=00;PC=FF;Wait=0;Batch=1")})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const std::vector<DWORD> points =
        qy::bench::ScanPoints(host, "PLC", [](int i) { return "11:D0" + std::to_string(100 + i); }, VT_UI2);
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs, [&] {
        const std::vector<std::string> frames = line.sim.Frames();
        return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                       [](const std::string& f) { return !f.empty() && f[0] == '\x05'; }));
    });
}
BENCHMARK(BM_ServerAdviseScan)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) { return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer); }
