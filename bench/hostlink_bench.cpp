// What the Host Link device server costs per read. Both benchmarks read DM word 100 of a controller from
// the tests' controller simulator on a pseudo-terminal pair:
//   - the floor: the simulator's own request/reply, a bare frame written to the line and its reply read
//     back until its carriage return, by this program;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of one item.
// Each reports reads per second; the run ends with the server's figure over the floor's, both measured in
// the same run on the same kind of line.
//
// Run by hand, in a release build without sanitizers: bin/hostlink_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/advise_scan.h"
#include "bench/bare_exchange.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "tests/serverhost/baskel_host.h"
#include "servers/serial/baskel/tests/hostlink_simulator.h"
#include "tests/serialkit/pty_pair.h"

namespace {

constexpr int kUnit = 0;
constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_SimulatorBareRequestReply";
constexpr const char* kServer = "BM_ServerReadWord";

// A simulator with one controller on its own pseudo-terminal pair.
struct Line {
    Line() {
        baskel_test::SimController controller;
        controller.Area("DM")[100] = 0x1234;
        sim.Add(kUnit, controller);
    }
    serialkit::PtyPair pty;
    baskel_test::HostLinkSimulator sim{pty.master()};
};

void BM_SimulatorBareRequestReply(benchmark::State& state) {
    Line line;
    const std::string body = "@00RD01000001";
    const std::string reply = "@00RD001234";
    qy::bench::RunBareRequestReply(state, kRate, line.pty.slavePath(),
                                   body + baskel_test::HostLinkSimulator::Fcs(body) + "*\r",
                                   reply + baskel_test::HostLinkSimulator::Fcs(reply) + "*\r");
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_SimulatorBareRequestReply)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadWord(benchmark::State& state) {
    Line line;
    qy::bench::RunServerReads<qy::baskel::test::BaskelHostTest, std::uint16_t>(
        state, kRate, {{"COM1", line.pty.slavePath(), 1000}},
        {{"PLC", "0", "COM1", qy::baskel::test::Settings(25), qy::test::DeviceDef::Form::Text, {},
          "No initialization"}},
        "PLC", "DM:100", VT_UI2, 0x1234);
}
BENCHMARK(BM_ServerReadWord)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Twenty advises at one rate on DM 100 to 119 (Max Transfer 25), made one by one: the frames a scan costs
// (goal: one).
void BM_ServerAdviseScan(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<qy::baskel::test::BaskelHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath(), 1000}},
                   {{"PLC", "0", "COM1", qy::baskel::test::Settings(25), qy::test::DeviceDef::Form::Text, {},
                     "No initialization"}})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const std::vector<DWORD> points =
        qy::bench::ScanPoints(host, "PLC", [](int i) { return "DM:" + std::to_string(100 + i); }, VT_UI2);
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs,
                             [&] { return line.sim.Requests().size(); });
}
BENCHMARK(BM_ServerAdviseScan)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) { return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer); }
