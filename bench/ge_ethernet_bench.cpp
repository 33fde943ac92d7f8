// What the Ethernet controller server costs per exchange with the tests' controller simulator on a loopback
// address:
//   - the floor: the simulator's own request/reply, a bare read request of register %R:100 sent over a
//     connection of this program's and its reply read back whole;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of %R:100 (a short request),
//     the synchronous Write of ten registers (a long request: the data follows the header), and a batched
//     cycle of 70 advised registers (an address list defined, read and deleted), counted at the controller,
//     and the same 70 registers read one by one.
// Each reports its iterations per second (one exchange, one read, one write, one cycle, 70 reads); the run
// ends with the server's short read over the floor's, the long write's and the batched cycle's rates over
// the short read's (a message with data must not cost a delayed ACK), and the batched cycle's over the 70
// reads', all measured in the same run against one simulator address.
//
// Run by hand, in a release build without sanitizers: bin/ge_ethernet_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "tests/serverhost/durnholt_host.h"
#include "servers/ge-ethernet/tests/ge_raw_client.h"

namespace {

constexpr const char* kRate = "iterations/s";
constexpr const char* kFloor = "BM_SimulatorBareRequestReply";
constexpr const char* kServer = "BM_ServerReadRegister";
constexpr const char* kLongWrite = "BM_ServerLongWrite";
constexpr const char* kBatchedCycle = "BM_ServerBatchedCycle";
constexpr const char* kOneByOne = "BM_ServerSeventyReadsOneByOne";
constexpr std::size_t kBatchMembers = 70;
constexpr const char* kAddress = "127.34.9.1";
constexpr std::uint16_t kValue = 0x1234;

std::unique_ptr<ge_test::GeSimulator> Controller() {
    ge_test::SimulatorOptions options;
    options.address = kAddress;
    auto sim = std::make_unique<ge_test::GeSimulator>(options);
    sim->SetWord(ge_test::Segment::R, 99, kValue);
    return sim;
}

// A read of one word at %R offset 99, short form, as the request layout gives it.
ge_test::Bytes ReadRequest(std::uint16_t sequence) {
    ge_test::Bytes header = ge_test::Header({{0, 2}, {9, 1}, {17, 1}, {30, 1}, {31, 0xC0}, {36, 0x10}, {37, 0x0E},
                                             {40, 1}, {41, 1}, {42, 0x04}, {43, 8}, {44, 99}, {46, 1}});
    ge_test::PutLe16(header, 2, sequence);
    return header;
}

void BM_SimulatorBareRequestReply(benchmark::State& state) {
    const auto sim = Controller();
    ge_test::RawClient client(kAddress, ge_test::kDefaultPort);
    if (!client.Hello()) {
        state.SkipWithError("the simulator did not answer the hello");
        return;
    }
    std::uint16_t sequence = 1;
    for (auto _ : state) {
        sequence = static_cast<std::uint16_t>(sequence % 1000 + 1);
        const auto reply = client.Send(ReadRequest(sequence)) ? client.Receive() : std::nullopt;
        if (!reply || reply->header[31] != ge_test::kStatusDone || ge_test::Le16(reply->header, 44) != kValue) {
            state.SkipWithError("the simulator's reply was not the expected one");
            break;
        }
    }
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_SimulatorBareRequestReply)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The server's host with a settings file naming the simulator.
class BenchController : public qy::durnholt::test::DurnholtHostTest {
protected:
    void SetUp() override {
        DurnholtHostTest::SetUp();
        Setting("ETH1", "TYPE", "TCPIP_ETH");
        Setting("PLC", "IP_ADDR", kAddress);
    }
};

const std::vector<qy::test::ResourceDef> kPorts{{"ETH1", "ETH1"}};
const std::vector<qy::test::DeviceDef> kDevices{
    {"PLC", kAddress, "ETH1", "", qy::test::DeviceDef::Form::Text, {}, "Series 90-70"}};

// The server bound on the simulator's device, or false with the benchmark skipped.
bool Opened(qy::bench::BenchHost<BenchController>& host, benchmark::State& state) {
    if (host.Open(kPorts, kDevices)) return true;
    state.SkipWithError("the server could not be started");
    return false;
}

void BM_ServerReadRegister(benchmark::State& state) {
    const auto sim = Controller();
    qy::bench::RunServerReads<BenchController, std::uint16_t>(state, kRate, kPorts, kDevices, "PLC", "%R:100",
                                                              VT_UI2, kValue);
}
BENCHMARK(BM_ServerReadRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Ten registers (20 bytes: more than the short form carries) written per iteration; the controller's memory
// is checked once at the end.
void BM_ServerLongWrite(benchmark::State& state) {
    const auto sim = Controller();
    qy::bench::BenchHost<BenchController> host;
    if (!Opened(host, state)) return;
    const DWORD point = host.Point("PLC", "%R:201", VT_I2, 10);
    std::vector<BYTE> values(20);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<BYTE>(i + 1);
    for (auto _ : state) {
        if (host.api().Write(point, values.data(), static_cast<DWORD>(values.size())) != 0) {
            state.SkipWithError("the server's write failed");
            break;
        }
    }
    if (sim->ReadBytes(ge_test::Segment::R, 400, values.size()) != values) {
        state.SkipWithError("the controller does not hold the written registers");
    }
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerLongWrite)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// 70 registers advised at rate 0 on one controller: every cycle they are due together and go out as one
// address list. An iteration is one more list read answered by the controller.
void BM_ServerBatchedCycle(benchmark::State& state) {
    const auto sim = Controller();
    qy::bench::BenchHost<BenchController> host;
    if (!Opened(host, state)) return;
    DWORD completion = 0;
    if (host.api().CreateAsynchCBCompletion([](DWORD, DWORD, void*, DWORD, double, DWORD) {}, &completion) != 0) {
        state.SkipWithError("no completion");
        return;
    }
    std::vector<std::uint16_t> buffers(kBatchMembers);
    std::vector<DWORD> tasks;
    for (std::size_t i = 0; i < kBatchMembers; ++i) {
        const DWORD point = host.Point("PLC", "%R:" + std::to_string(10 * i + 1), VT_UI2);
        DWORD task = 0;
        if (point == 0 || host.api().Advise(point, 0, FALSE, &buffers[i], sizeof buffers[i], completion, 0, &task) != 0) {
            state.SkipWithError("an advise could not be made");
            break;
        }
        tasks.push_back(task);
    }
    const ge_test::Counters before = sim->Snapshot();
    std::size_t target = before.listReads;
    for (auto _ : state) {
        if (tasks.size() != kBatchMembers) break;
        ++target;
        if (!sim->WaitFor([&](const ge_test::Counters& c) { return c.listReads >= target; })) {
            state.SkipWithError("no batched cycle within the limit");
            break;
        }
    }
    // What one cycle cost the controller: four requests (define, define data, read, delete) when every
    // cycle is one list.
    const ge_test::Counters after = sim->Snapshot();
    if (after.listReads > before.listReads) {
        state.counters["requests/cycle"] = static_cast<double>(after.requests - before.requests) /
                                           static_cast<double>(after.listReads - before.listReads);
    }
    for (const DWORD task : tasks) {
        host.api().Stop(task);
        host.api().Wait(task, 10'000);
        host.api().Clear(task);
    }
    host.api().ReleaseCompletion(completion);
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerBatchedCycle)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The batch's 70 registers read one by one with the synchronous Read: what batching saves.
void BM_ServerSeventyReadsOneByOne(benchmark::State& state) {
    const auto sim = Controller();
    qy::bench::BenchHost<BenchController> host;
    if (!Opened(host, state)) return;
    std::vector<DWORD> points;
    for (std::size_t i = 0; i < kBatchMembers; ++i) points.push_back(host.Point("PLC", "%R:" + std::to_string(10 * i + 1), VT_UI2));
    for (auto _ : state) {
        for (const DWORD point : points) {
            std::uint16_t value = 0;
            double time = 0.0;
            if (host.api().Read(point, &value, sizeof value, &time) != 0) {
                state.SkipWithError("the server's read failed");
                return;
            }
        }
    }
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerSeventyReadsOneByOne)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qy::bench::RateReporter reporter(kRate);
    if (!qy::bench::RunWith(reporter, argc, argv)) return 1;
    reporter.PrintRatio(kFloor, "simulator floor", kServer, "server short read");
    reporter.PrintRatio(kServer, "server short read", kLongWrite, "server long write", " (goal: at least 0.5)");
    reporter.PrintRatio(kServer, "server short read", kBatchedCycle, "server batched cycle of 70",
                        " (goal: at least 0.5; a cycle is four exchanges: define, define data, read, delete)");
    reporter.PrintRatio(kOneByOne, "the 70 read one by one", kBatchedCycle, "server batched cycle of 70");
    return 0;
}
