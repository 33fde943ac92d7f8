// What the DirectNET device server costs per read. Both benchmarks read DW:2000 (type 1, reference 0401)
// of slave 1 from the tests' slave simulator on a pseudo-terminal pair:
//   - the floor: the simulator's own exchanges for one read, written to the line and read back by this
//     program (enquiry, header, the block's acknowledgement, the end of transmission);
//   - the server, bound by a host from its "Launch" value: the synchronous Read of one item.
// Each reports reads per second; the run ends with the server's figure over the floor's, both measured in
// the same run on the same kind of line.
//
// Run by hand, in a release build without sanitizers: bin/directnet_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/advise_scan.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "servers/serial/hollend/tests/directnet_simulator.h"
#include "tests/serverhost/hollend_host.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"

namespace {

constexpr int kSlave = 1;
constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_SimulatorBareTransaction";
constexpr const char* kServer = "BM_ServerReadWord";

// A simulator with one slave on its own pseudo-terminal pair.
struct Line {
    Line() {
        sim.AddSlave(kSlave);
        sim.Edit(kSlave, [](hollend_test::SimSlave& s) { s.SetWord(0x401, 0x1234); });
    }
    serialkit::PtyPair pty;
    hollend_test::DirectNetSimulator sim{pty.master()};
};

bool Exchange(int port, const serialkit::Bytes& out, std::size_t answer) {
    if (!serialkit::WriteAll(port, out)) return false;
    return answer == 0 || serialkit::ReadUpTo(port, answer).size() == answer;
}

void BM_SimulatorBareTransaction(benchmark::State& state) {
    Line line;
    const serialkit::UniqueFd port = serialkit::OpenRawTty(line.pty.slavePath());
    const std::string text = "01010401000200";
    serialkit::Bytes header{0x01};
    header.insert(header.end(), text.begin(), text.end());
    header.push_back(0x17);
    header.push_back(hollend_test::DirectNetSimulator::Lrc(serialkit::Bytes(text.begin(), text.end())));
    for (auto _ : state) {
        // The answers: N ! ACK; ACK and the block (STX, 2 bytes, ETX, LRC); EOT.
        if (!Exchange(port.get(), {'N', 0x21, 0x05}, 3) || !Exchange(port.get(), header, 6) ||
            !Exchange(port.get(), {0x06}, 1) || !Exchange(port.get(), {0x04}, 0)) {
            state.SkipWithError("the simulator's exchange failed");
            break;
        }
    }
    qy::bench::ReportRate(state, kRate);
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_SimulatorBareTransaction)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadWord(benchmark::State& state) {
    Line line;
    qy::bench::RunServerReads<qy::hollend::test::HollendHostTest, std::uint16_t>(
        state, kRate, {{"COM1", line.pty.slavePath(), 1000}},
        {{"PLC", "1", "COM1", qy::hollend::test::Settings(3, 100)}}, "PLC", "DW:2000", VT_UI2, 0x1234);
}
BENCHMARK(BM_ServerReadWord)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Twenty advises at one rate on V2000 to V2023 (Max Transfer 100 bytes), made one by one: the transactions
// a scan costs (goal: one).
void BM_ServerAdviseScan(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<qy::hollend::test::HollendHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath(), 1000}}, {{"PLC", "1", "COM1", qy::hollend::test::Settings(3, 100)}})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const std::vector<DWORD> points = qy::bench::ScanPoints(
        host, "PLC",
        [](int i) {
            char text[16];
            std::snprintf(text, sizeof text, "DW:%o", 02000 + i);
            return std::string(text);
        },
        VT_UI2);
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs,
                             [&] { return line.sim.Transactions().size(); });
}
BENCHMARK(BM_ServerAdviseScan)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) { return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer); }
