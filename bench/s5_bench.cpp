// What the S5 device server costs per read. Both benchmarks fetch data word 4 of data block 10 under
// 3964(R) from the tests' controller simulator on a pseudo-terminal pair:
//   - the floor: the simulator's own dialogue driven by this program, byte for byte as the procedure goes
//     (STX and its DLE, the fetch telegram and DLE STX, DLE and the reply telegram, the closing DLE);
//   - the server, bound by a host from its "Launch" value: the synchronous Read of one item.
// Each reports reads per second; the run ends with the server's figure over the floor's, both measured in
// the same run on the same kind of line.
//
// Run by hand, in a release build without sanitizers: bin/s5_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/advise_scan.h"
#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "tests/serverhost/quarnel_host.h"
#include "servers/serial/quarnel/tests/s5_simulator.h"
#include "tests/serialkit/fd_io.h"
#include "tests/serialkit/pty_pair.h"

namespace {

using serialkit::Hex;

constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_SimulatorBareFetch";
constexpr const char* kServer = "BM_ServerReadWord";

struct Line {
    Line() { sim.StoreBlock('D', 10, 4, Hex("12 34")); }
    serialkit::PtyPair pty;
    quarnel_test::S5Simulator sim{pty.master(), quarnel_test::Procedure::k3964R};
};

// One step of the dialogue: our bytes out, then exactly the answer expected back.
bool Step(int fd, const serialkit::Bytes& out, const serialkit::Bytes& back) {
    if (!serialkit::WriteAll(fd, out)) return false;
    return back.empty() || serialkit::ReadUpTo(fd, back.size()) == back;
}

void BM_SimulatorBareFetch(benchmark::State& state) {
    Line line;
    const serialkit::UniqueFd port = serialkit::OpenRawTty(line.pty.slavePath());
    const serialkit::Bytes telegram = Hex("00 00 45 44 0A 04 00 01 FF FF 10 03 1D");
    // 00 00 00 00 12 34, DLE ETX and the block check: the XOR of every byte before it.
    const serialkit::Bytes reply = Hex("00 00 00 00 12 34 10 03 35");
    for (auto _ : state) {
        if (!Step(port.get(), Hex("02"), Hex("10")) || !Step(port.get(), telegram, Hex("10 02")) ||
            !Step(port.get(), Hex("10"), reply) || !Step(port.get(), Hex("10"), {})) {
            state.SkipWithError("the simulator's dialogue went otherwise");
            break;
        }
    }
    qy::bench::ReportRate(state, kRate);
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_SimulatorBareFetch)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_ServerReadWord(benchmark::State& state) {
    Line line;
    qy::bench::BenchHost<quarnel_test::QuarnelHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath(), 1000}}, {{"PLC", "2", "COM1", quarnel_test::Settings(1)}})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const DWORD item = host.Point("PLC", "DB10DW4KH", VT_UI2);
    if (item == 0) {
        state.SkipWithError("no item");
        return;
    }
    for (auto _ : state) {
        std::uint16_t value = 0;
        double time = 0.0;
        if (host.api().Read(item, &value, sizeof value, &time) != 0 || value != 0x1234) {
            state.SkipWithError("the server's read failed or read the wrong value");
            break;
        }
    }
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerReadWord)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Twenty advises at one rate on every second word of DB10 from DW0 to DW38 (batching on, MaxTransfer 128),
// made one by one: the telegrams a scan costs (goal: one). Every second word, since a batch's span grows
// only by whole units of two words' width, whatever order its members are met in; neighbouring words join
// only in some orders.
void BM_ServerAdviseScan(benchmark::State& state) {
    Line line;
    line.sim.StoreBlock('D', 10, 0, serialkit::Bytes(4 * qy::bench::kScanAdvises, 0));
    qy::bench::BenchHost<quarnel_test::QuarnelHostTest> host;
    if (!host.Open({{"COM1", line.pty.slavePath(), 1000}}, {{"PLC", "2", "COM1", quarnel_test::Settings(1)}})) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const std::vector<DWORD> points =
        qy::bench::ScanPoints(host, "PLC", [](int i) { return "DB10DW" + std::to_string(2 * i) + "KH"; }, VT_UI2);
    qy::bench::RunAdviseScan(state, host.api(), points, qy::bench::kScanRateMs,
                             [&] { return line.sim.Requests(); });
}
BENCHMARK(BM_ServerAdviseScan)->Apply(qy::bench::ScanOptions);

}  // namespace

int main(int argc, char** argv) { return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer); }
