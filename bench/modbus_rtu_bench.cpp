// What the device server adds to a Modbus RTU transaction. Both benchmarks read one holding register
// from the same kind of third-party slave (libmodbus) behind the same kind of pseudo-terminal relay:
//   - the baseline: a libmodbus master calling modbus_read_registers in a loop;
//   - the server, bound by a host from its "Launch" value: ReadA + Wait on one item, with the
//     synchronous-callback completion.
// Each reports transactions per second; the run ends with the server's figure over the baseline's, which
// should be 0.9 or more. The relay's hop is in both paths, so the ratio is the server's own cost.
//
// A third benchmark counts the frames a scan of many advises takes when due advises share reads.
//
// Run by hand, in a release build without sanitizers: bin/modbus_rtu_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/rate_reporter.h"
#include "bench/read_await.h"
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
    explicit Line(serialkit::ModbusTables tables = {.holdingRegisters = 16}) : slave(relay.PeerPath(), kUnit, tables) {
        slave.Edit([](modbus_mapping_t& m) { m.tab_registers[kRegister] = kValue; });
    }
    serialkit::PtyRelay relay;
    serialkit::ModbusRtuSlave slave;
};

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
    qy::bench::ReportRate(state, kRate);
}
// Five repetitions each: a pseudo-terminal round trip is at the scheduler's mercy, and the ratio is taken
// from the medians.
BENCHMARK(BM_LibmodbusMasterReadRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The Modbus server with the benchmark's one device, and the item of its register.
class Host : public qy::bench::BenchHost<qy::rudlow::test::RudlowHostTest> {
public:
    // Binds the server on `port` with one device, or false.
    bool Open(const std::string& port, const std::string& settings = qy::rudlow::test::SettingsText(2, 3, 1000)) {
        return BenchHost::Open({{"COM1", port, 1000}}, {{"PLC", std::to_string(kUnit), "COM1", settings}});
    }
    DWORD Item() { return Point("PLC", "4:" + std::to_string(kRegister), qy::test::kUI2); }
};

void BM_ServerReadAWaitRegister(benchmark::State& state) {
    Line line;
    Host host;
    if (!host.Open(line.relay.OursPath())) {
        state.SkipWithError("the server could not be started");
        return;
    }
    qy::bench::RunReadAWait(state, host.api(), host.Item(), kValue);
    qy::bench::ReportRate(state, kRate);
}
BENCHMARK(BM_ServerReadAWaitRegister)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

// --- Batching of due advises ---------------------------------------------------------------------------
// K advises on single input registers, spread evenly over a span of registers, all at one rate: the frames
// the slave serves per scan against the fewest reads that can cover the span, ceil(span / Max IRegs). Each
// iteration is one scan after the first. With busy=1 the advises are made while the slave holds a read, so
// they are due together from the first scan on; with busy=0 they are made one by one on an idle line, so
// each starts when it is made, and since every advise keeps its own schedule, scans stay as the first one
// was.
constexpr DWORD kScanRateMs = 100;
constexpr int kMaxIRegs = 125;  // the most a read of input registers may carry

// The results each advise has had. Callbacks run on the server's callback thread.
class ScanCount {
public:
    void Reset(std::size_t advises) {
        std::lock_guard lock(mutex_);
        results_.assign(advises, 0);
        failed_ = false;
    }
    void Add(DWORD advise, DWORD status) {
        std::lock_guard lock(mutex_);
        if (advise >= results_.size()) return;
        ++results_[advise];
        failed_ = failed_ || status != 0;
        changed_.notify_all();
    }
    // Waits until every advise has had `scans` results; false on a failed result or after 10 s.
    bool WaitAll(std::size_t scans) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return failed_ || std::all_of(results_.begin(), results_.end(), [&](std::size_t n) { return n >= scans; });
        });
        return !failed_ && std::all_of(results_.begin(), results_.end(), [&](std::size_t n) { return n >= scans; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> results_;
    bool failed_ = false;
};
ScanCount scanCount;

void CountScan(DWORD, DWORD status, void*, DWORD, double, DWORD userData) { scanCount.Add(userData, status); }

void BM_ServerBatchedScan(benchmark::State& state) {
    const auto advises = static_cast<std::size_t>(state.range(0));
    const auto span = static_cast<DWORD>(state.range(1));
    Line line({.holdingRegisters = 16, .inputRegisters = 1024});
    Host host;
    if (!host.Open(line.relay.OursPath(), qy::rudlow::test::SettingsText(2, 3, 1000, 1000, 1000, 100, kMaxIRegs))) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const qy::test::VexaApi& api = host.api();
    DWORD completion = 0;
    if (api.CreateAsynchCBCompletion(CountScan, &completion) != 0) {
        state.SkipWithError("no completion");
        return;
    }
    scanCount.Reset(advises);
    std::vector<std::uint16_t> buffers(advises + 1);
    const bool busy = state.range(2) != 0;
    DWORD blocker = 0;
    if (busy) {
        line.slave.Gate().Arm(1);
        api.ReadA(host.Point("PLC", "3:1023", qy::test::kUI2), &buffers[advises], 2, completion,
                  static_cast<DWORD>(advises), &blocker);
        line.slave.Gate().WaitHeld(1);
    }
    std::vector<DWORD> tasks(advises);
    for (std::size_t i = 0; i < advises; ++i) {
        const DWORD offset = advises == 1 ? 0 : static_cast<DWORD>(i * (span - 1) / (advises - 1));
        const DWORD point = host.Point("PLC", "3:" + std::to_string(offset), qy::test::kUI2);
        api.Advise(point, kScanRateMs, FALSE, &buffers[i], 2, completion, static_cast<DWORD>(i), &tasks[i]);
    }
    if (busy) {
        line.slave.Gate().Release();
        api.Wait(blocker, 10'000);
        api.Clear(blocker);
    }
    std::size_t scans = 1;
    if (!scanCount.WaitAll(scans)) {
        state.SkipWithError("the first scan failed");
        return;
    }
    const std::size_t before = line.slave.Served();
    for (auto _ : state) {
        if (!scanCount.WaitAll(++scans)) {
            state.SkipWithError("a scan failed or did not end");
            break;
        }
    }
    const double frames = static_cast<double>(line.slave.Served() - before);
    state.counters["frames_per_scan"] = frames / static_cast<double>(state.iterations());
    state.counters["minimum"] = static_cast<double>((span + kMaxIRegs - 1) / kMaxIRegs);
    for (DWORD task : tasks) {
        api.Stop(task);
        api.Wait(task, 10'000);
        api.Clear(task);
    }
    api.ReleaseCompletion(completion);
}
BENCHMARK(BM_ServerBatchedScan)
    ->ArgNames({"advises", "span", "busy"})
    ->ArgsProduct({{10, 50, 200}, {100, 125, 250, 500}, {1, 0}})
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qy::bench::RateReporter reporter(kRate);
    if (!qy::bench::RunWith(reporter, argc, argv)) return 1;
    reporter.PrintRatio(kBaseline, "libmodbus master", kServer, "server", " (goal 0.9)");
    return 0;
}
