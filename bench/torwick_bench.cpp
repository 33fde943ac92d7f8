// What the device server adds to a Torwick read. Both benchmarks read one word from the same test
// controller (servers/serial/torwick/tests/torwick_simulator.h) on a pseudo-terminal pair:
//   - the floor: a bare request/reply on the pair, the request written and the reply read whole;
//   - the server, bound by a host from its "Launch" value: ReadA + Wait on one item, with the
//     synchronous-callback completion.
// Each reports reads per second; the run ends with the server's figure over the floor's.
//
// Run by hand, in a release build without sanitizers: bin/torwick_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/advise_scan.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "bench/read_await.h"
#include "platform/com/oleauto.h"
#include "tests/serverhost/torwick_host.h"
#include "servers/serial/torwick/tests/torwick_simulator.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"

namespace {

constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_ControllerFloor";
constexpr const char* kServer = "BM_ServerReadAWait";

// The controller with %MW3 holding 0xBEEF.
struct Line {
    Line() { controller.Store(6, {0xBE, 0xEF}); }
    serialkit::PtyPair pty;
    torwick_test::TorwickSimulator controller{pty.master(), 1};
};

void BM_ControllerFloor(benchmark::State& state) {
    Line line;
    serialkit::UniqueFd port = serialkit::OpenRawTty(line.pty.slavePath());
    // %MW3 on slave 1: units 12 to 15.
    const torwick_test::Bytes request = torwick_test::WireFrame({0x00, 0x06, 0xA2, 0x01, 0x00, 0x0C, 0x00, 0x0F});
    const torwick_test::Bytes reply = torwick_test::WireFrame({0x00, 0x04, 0x03, 0x01, 0xBE, 0xEF});
    for (auto _ : state) {
        if (!serialkit::WriteAll(port.get(), request) || serialkit::ReadUpTo(port.get(), reply.size()) != reply) {
            state.SkipWithError("the bare request went unanswered or the reply was wrong");
            break;
        }
    }
    qy::bench::ReportRate(state, kRate);
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy; the ratio takes the medians.
BENCHMARK(BM_ControllerFloor)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadAWait(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<torwick_test::TorwickHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath()}}, {{"PLC", "1", "COM1", "3:1000"}})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    qy::bench::RunReadAWait(state, host.api(), host.Point("PLC", "%MW3", VT_UI2), 0xBEEF);
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerReadAWait)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Twenty advises at one rate on %MW0 to %MW19, made one by one: the requests a scan costs (goal: one).
void BM_ServerAdviseScan(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<torwick_test::TorwickHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath()}}, {{"PLC", "1", "COM1", "3:1000"}})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const std::vector<DWORD> points =
        qy::bench::ScanPoints(host, "PLC", [](int i) { return "%MW" + std::to_string(i); }, VT_UI2);
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs,
                             [&] { return line.controller.Requests().size(); });
}
BENCHMARK(BM_ServerAdviseScan)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) {
    qy::bench::RateReporter reporter(kRate);
    if (!qy::bench::RunWith(reporter, argc, argv)) return 1;
    reporter.PrintRatio(kFloor, "controller floor", kServer, "server");
    return 0;
}
