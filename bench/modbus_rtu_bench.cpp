// What the device server adds to a Modbus RTU transaction. Both benchmarks read one holding register
// from the same kind of third-party slave (libmodbus) behind the same kind of pseudo-terminal relay:
//   - the baseline: a libmodbus master calling modbus_read_registers in a loop;
//   - the server, bound by a host from its "Launch" value: ReadA + Wait on one item, with the
//     synchronous-callback completion.
// Each reports transactions per second; the run ends with the server's figure over the baseline's, which
// should be 0.9 or more. The relay's hop is in both paths, so the ratio is the server's own cost.
//
// Run by hand, in a release build without sanitizers: bin/modbus_rtu_bench
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "servers/serial/rudlow/tests/rudlow_host.h"
// After the host: libmodbus defines TRUE and FALSE as macros, which the platform's types declare.
#include <modbus.h>
#include <unistd.h>

#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"

namespace {

constexpr int kUnit = 17;
constexpr int kRegister = 5;
constexpr std::uint16_t kValue = 0xBEEF;
constexpr const char* kRate = "transactions/s";
constexpr const char* kBaseline = "BM_LibmodbusMasterReadRegister";
constexpr const char* kServer = "BM_ServerReadAWaitRegister";

// A slave with the register set, behind its own relay.
struct Line {
    Line() {
        slave.Edit([](modbus_mapping_t& m) { m.tab_registers[kRegister] = kValue; });
    }
    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave{relay.PeerPath(), kUnit, {.holdingRegisters = 16}};
};

void ReportRate(benchmark::State& state) {
    state.counters[kRate] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct MasterFree {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Master = std::unique_ptr<modbus_t, MasterFree>;

// A libmodbus master on our side of the relay, or null with the reason in *why.
Master OpenMaster(const std::string& port, std::string* why) {
    Master ctx(modbus_new_rtu(port.c_str(), 19200, 'N', 8, 1));
    if (!ctx || modbus_set_slave(ctx.get(), kUnit) != 0 || modbus_set_response_timeout(ctx.get(), 1, 0) != 0 ||
        modbus_connect(ctx.get()) != 0) {
        *why = std::string("libmodbus master: ") + modbus_strerror(errno);
        return nullptr;
    }
    return ctx;
}

void BM_LibmodbusMasterReadRegister(benchmark::State& state) {
    Line line;
    std::string why;
    const Master master = OpenMaster(line.relay.OursPath(), &why);
    if (!master) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        std::uint16_t value = 0;
        if (modbus_read_registers(master.get(), kRegister, 1, &value) != 1 || value != kValue) {
            state.SkipWithError("the baseline read failed or read the wrong value");
            break;
        }
    }
    ReportRate(state);
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_LibmodbusMasterReadRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The completion's record: the synchronous callback runs inside Wait, on the benchmark's thread.
struct Delivery {
    DWORD status = 0xFFFFFFFF;
    std::uint16_t value = 0;
};
thread_local Delivery delivery;

void Record(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD) {
    delivery.status = status;
    delivery.value = 0;
    if (size >= sizeof delivery.value) {
        std::memcpy(&delivery.value, buffer, sizeof delivery.value);
    }
}

// The test host, driven from a benchmark instead of a test: its set-up and tear-down report failures
// through GoogleTest's assertions, which land in the ad-hoc result that HasFatalFailure reads.
class Host : public qy::rudlow::test::RudlowHostTest {
public:
    ~Host() override { TearDown(); }
    void TestBody() override {}

    // Binds the server on `port` with one device, or false.
    bool Open(const std::string& port) {
        SetUp();
        if (HasFatalFailure()) return false;
        const std::string settings = qy::rudlow::test::SettingsText(2, 3, 1000);
        Start({{"COM1", port, 1000}}, {{"PLC", std::to_string(kUnit), "COM1", settings}});
        return !HasFatalFailure();
    }
    DWORD Item() { return Point("PLC", "4:" + std::to_string(kRegister), qy::test::kUI2); }
    using RudlowHostTest::api;
};

// One ReadA + Wait; false unless the read succeeded with the slave's value.
bool ReadOnce(const qy::test::VexaApi& api, DWORD item, DWORD completion) {
    std::uint16_t buffer = 0;
    DWORD task = 0;
    delivery = {};
    if (api.ReadA(item, &buffer, sizeof buffer, completion, 0, &task) != 0) return false;
    const DWORD waited = api.Wait(task, 10'000);
    api.Clear(task);
    return waited == 0 && delivery.status == 0 && delivery.value == kValue;
}

void BM_ServerReadAWaitRegister(benchmark::State& state) {
    Line line;
    Host host;
    if (!host.Open(line.relay.OursPath())) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const qy::test::VexaApi& api = host.api();
    const DWORD item = host.Item();
    DWORD completion = 0;
    if (item == 0 || api.CreateSynchCBCompletion(Record, &completion) != 0) {
        state.SkipWithError("no item or completion");
        return;
    }
    for (auto _ : state) {
        if (!ReadOnce(api, item, completion)) {
            state.SkipWithError("the server's read failed or read the wrong value");
            break;
        }
    }
    api.ReleaseCompletion(completion);
    ReportRate(state);
}
BENCHMARK(BM_ServerReadAWaitRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The console's report, keeping each benchmark's median rate (or its only run's, with one repetition) for
// the ratio.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find(kRate);
            if (run.error_occurred || found == run.counters.end()) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.repetitions <= 1) {
                rates[run.run_name.function_name] = found->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto baseline = reporter.rates.find(kBaseline);
    const auto server = reporter.rates.find(kServer);
    if (baseline == reporter.rates.end() || server == reporter.rates.end() || baseline->second <= 0.0) {
        std::printf("ratio: not available (a benchmark failed or was filtered out)\n");
        return 0;
    }
    std::printf("libmodbus master: %.0f transactions/s; server: %.0f transactions/s; ratio %.3f (goal 0.9)\n",
                baseline->second, server->second, server->second / baseline->second);
    return 0;
}
