// What the Ethernet controller server costs per read. Both benchmarks read register %R:100 of the tests'
// controller simulator on a loopback address:
//   - the floor: the simulator's own request/reply, a bare read request sent over a connection of this
//     program's and its reply read back whole;
//   - the server, bound by a host from its "Launch" value: the synchronous Read of one item.
// Each reports reads per second; the run ends with the server's figure over the floor's, both measured in
// the same run against the same simulator.
//
// Run by hand, in a release build without sanitizers: bin/ge_ethernet_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "servers/ge-ethernet/durnholt/tests/durnholt_host.h"
#include "servers/ge-ethernet/tests/ge_raw_client.h"

namespace {

constexpr const char* kRate = "reads/s";
constexpr const char* kFloor = "BM_SimulatorBareRequestReply";
constexpr const char* kServer = "BM_ServerReadRegister";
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

void BM_ServerReadRegister(benchmark::State& state) {
    const auto sim = Controller();
    qy::bench::RunServerReads<BenchController, std::uint16_t>(
        state, kRate, {{"ETH1", "ETH1"}},
        {{"PLC", kAddress, "ETH1", "", qy::test::DeviceDef::Form::Text, {}, "Series 90-70"}}, "PLC", "%R:100", VT_UI2,
        kValue);
}
BENCHMARK(BM_ServerReadRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return qy::bench::RunAgainstFloor(argc, argv, kRate, kFloor, kServer); }
