// What the device server adds to a Modbus RTU transaction, measured against a libmodbus master on an
// identical line: each side reads one holding register from its own third-party slave (libmodbus) behind its
// own pseudo-terminal relay. The server holds its port for its whole life, so the two cannot share one; the
// relay's hop is in both paths, so the comparison is the server's own cost.
//
// The two sides run interleaved in one benchmark: every iteration is one slice of each, the side that goes
// first alternating, so a change in the machine's load falls on both alike. Each benchmark reports both
// rates, the server's over libmodbus's, and the server's extra time per transaction:
//   - BM_SyncRead:        the synchronous Read export (goal: at most 30 us above libmodbus's request);
//   - BM_ReadAWait:       ReadA + Wait with the synchronous-callback completion, one read in flight;
//   - BM_PipelinedReadA:  kDepth ReadA in flight, each waited for in turn and replaced (goal: 0.95x), with
//                         either kind of callback completion;
//   - BM_AdviseRate0:     one advise at rate 0, its results counted by an asynchronous callback (goal: 0.95x);
//   - BM_HandoffReference: no server: libmodbus against libmodbus handing each result through two threads,
//                         the cost of the asynchronous callback's thread hand-offs on the machine itself.
// The libmodbus side is its master calling modbus_read_registers in a loop in every benchmark.
//
// A last benchmark counts the frames a scan of many advises takes when due advises share reads.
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
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/advise_scan.h"
#include "bench/bench_host.h"
#include "bench/read_await.h"
#include "tests/serverhost/rudlow_host.h"
// After the host: libmodbus defines TRUE and FALSE as macros, which the platform's types declare.
#include <modbus.h>
#include <unistd.h>

#include "tests/serialkit/modbus_rtu_slave.h"
#include "tests/serialkit/pty_relay.h"

namespace {

constexpr int kUnit = 17;
constexpr int kRegister = 5;
constexpr std::uint16_t kValue = 0xBEEF;
constexpr int kSlice = 50;    // transactions per slice
constexpr int kDepth = 4;     // reads in flight in the pipelined benchmark
constexpr DWORD kWaitMs = 10'000;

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

// The Modbus server with the benchmark's one device, and the item of its register.
class Host : public qy::bench::BenchHost<qy::rudlow::test::RudlowHostTest> {
public:
    // Binds the server on `port` with one device, or false.
    bool Open(const std::string& port, const std::string& settings = qy::rudlow::test::SettingsText(2, 3, 1000)) {
        return BenchHost::Open({{"COM1", port, 1000}}, {{"PLC", std::to_string(kUnit), "COM1", settings}});
    }
    DWORD Item() { return Point("PLC", "4:" + std::to_string(kRegister), qy::test::kUI2); }
};

// --- Interleaved slices ----------------------------------------------------------------------------------
// One slice of one side: `count` transactions, false on the first one that fails or reads a wrong value.
using Slice = std::function<bool(int count)>;

// Both lines, the master on one, the server on the other.
class Sides {
public:
    // False, with the benchmark skipped, when either side cannot start.
    bool Open(benchmark::State& state) {
        std::string why;
        master_ = OpenMaster(masterLine_.relay.OursPath(), &why);
        if (!master_) {
            state.SkipWithError(why.c_str());
            return false;
        }
        if (!host_.Open(serverLine_.relay.OursPath()) || (item_ = host_.Item()) == 0) {
            state.SkipWithError("the server could not be started");
            return false;
        }
        return true;
    }
    ~Sides() {
        if (completion_ != 0) host_.api().ReleaseCompletion(completion_);
    }
    const qy::test::VexaApi& api() { return host_.api(); }
    DWORD item() const { return item_; }
    // Open, and a completion calling back callback (within Wait when synchronous), released with the
    // sides; 0, with the benchmark skipped, when either fails.
    DWORD OpenWith(benchmark::State& state, CompletionCallback callback, bool synchronous = false) {
        if (!Open(state)) return 0;
        const auto create = synchronous ? api().CreateSynchCBCompletion : api().CreateAsynchCBCompletion;
        if (create(callback, &completion_) != 0) {
            state.SkipWithError("no completion");
            completion_ = 0;
        }
        return completion_;
    }

    Slice Baseline() {
        return [this](int count) {
            for (int i = 0; i < count; ++i) {
                std::uint16_t value = 0;
                if (modbus_read_registers(master_.get(), kRegister, 1, &value) != 1 || value != kValue) return false;
            }
            return true;
        };
    }

private:
    Line masterLine_;
    Line serverLine_;
    Master master_;
    Host host_;
    DWORD item_ = 0;
    DWORD completion_ = 0;
};

// Runs a slice of each side per iteration, alternating which goes first, and reports both rates
// ("libmodbus/s", "server/s"), "ratio" (server over libmodbus) and "extra_us" (the server's time per
// transaction minus libmodbus's). `afterServer`, when given, runs after each server slice outside its time,
// before the other side's slice: work that is no transaction of the slice's (stopping an advise, whose
// transaction in flight then is not counted either).
void RunInterleaved(benchmark::State& state, const Slice& baseline, const Slice& server,
                    const std::function<void()>& afterServer = {}) {
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> spent[2]{};
    const Slice* sides[2] = {&baseline, &server};
    long slices = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn + static_cast<int>(slices)) % 2;
            const auto start = Clock::now();
            if (!(*sides[side])(kSlice)) {
                state.SkipWithError(side == 0 ? "a libmodbus read failed" : "a server read failed or read wrongly");
                return;
            }
            spent[side] += Clock::now() - start;
            if (side == 1 && afterServer) afterServer();
        }
        ++slices;
    }
    const double transactions = static_cast<double>(slices) * kSlice;
    const double baseRate = transactions / spent[0].count();
    const double serverRate = transactions / spent[1].count();
    state.counters["libmodbus/s"] = baseRate;
    state.counters["server/s"] = serverRate;
    state.counters["ratio"] = serverRate / baseRate;
    state.counters["extra_us"] = (spent[1].count() - spent[0].count()) / transactions * 1e6;
}

// Thirty slices per side of 50 transactions (some 6 ms), short enough that a change in the load falls on both
// sides alike; nine repetitions, reported by their medians (a virtual machine's noise moves one repetition's
// ratio by several hundredths).
#define QY_INTERLEAVED(bm) BENCHMARK(bm)->Iterations(30)->Repetitions(9)->UseRealTime()->Unit(benchmark::kMillisecond)

void BM_SyncRead(benchmark::State& state) {
    Sides sides;
    if (!sides.Open(state)) return;
    const qy::test::VexaApi& api = sides.api();
    const DWORD item = sides.item();
    RunInterleaved(state, sides.Baseline(), [&](int count) {
        for (int i = 0; i < count; ++i) {
            std::uint16_t value = 0;
            double time = 0;
            if (api.Read(item, &value, sizeof value, &time) != 0 || value != kValue) return false;
        }
        return true;
    });
}
QY_INTERLEAVED(BM_SyncRead);

void BM_ReadAWait(benchmark::State& state) {
    Sides sides;
    const DWORD completion = sides.OpenWith(state, qy::bench::RecordRead, true);
    if (completion == 0) return;
    RunInterleaved(state, sides.Baseline(), [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (!qy::bench::ReadAWaitOnce(sides.api(), sides.item(), completion, kValue)) return false;
        }
        return true;
    });
}
QY_INTERLEAVED(BM_ReadAWait);

// The results of a callback completion, counted per read value. Callbacks run on the server's callback
// thread, or within Wait on the benchmark's thread for a synchronous-callback completion.
class ResultCount {
public:
    void Add(DWORD status, const void* buffer, DWORD size) {
        std::uint16_t value = 0;
        if (size >= sizeof value) std::memcpy(&value, buffer, sizeof value);
        std::lock_guard lock(mutex_);
        // A stopped advise reports its stop without data: only a read of a wrong value is a failure here (a
        // failed read shows as results that do not come).
        if (status == 0) ++(value == kValue ? good_ : bad_);
        // Only the result the benchmark waits for wakes it: a wake per result would put a thread switch of
        // the benchmark's own beside every transaction it measures.
        if (bad_ > 0 || good_ == awaited_) changed_.notify_all();
    }
    // Waits until `good` results have come; false on a bad one or after 10 s.
    bool WaitGood(std::size_t good) {
        std::unique_lock lock(mutex_);
        awaited_ = good;
        changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return bad_ > 0 || good_ >= good; });
        return bad_ == 0 && good_ >= good;
    }
    std::size_t Good() {
        std::lock_guard lock(mutex_);
        return good_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t good_ = 0;
    std::size_t bad_ = 0;
    std::size_t awaited_ = 0;
};
ResultCount resultCount;

void CountResult(DWORD, DWORD status, void* buffer, DWORD size, double, DWORD) {
    resultCount.Add(status, buffer, size);
}

// With synchronous=1 the results come through a synchronous-callback completion, delivered within Wait on
// the benchmark's thread; with 0 through an asynchronous-callback completion, delivered by the callback thread
// (one more thread to wake per transaction: BM_HandoffReference shows what that costs on the machine itself).
void BM_PipelinedReadA(benchmark::State& state) {
    Sides sides;
    const DWORD completion = sides.OpenWith(state, CountResult, state.range(0) != 0);
    if (completion == 0) return;
    const qy::test::VexaApi& api = sides.api();
    std::vector<std::uint16_t> buffers(kDepth);
    RunInterleaved(state, sides.Baseline(), [&](int count) {
        std::deque<DWORD> inFlight;
        const std::size_t goal = resultCount.Good() + static_cast<std::size_t>(count);
        bool ok = true;
        for (int issued = 0, done = 0; ok && done < count;) {
            while (issued < count && inFlight.size() < static_cast<std::size_t>(kDepth)) {
                DWORD task = 0;
                ok = ok && api.ReadA(sides.item(), &buffers[issued % kDepth], 2, completion, 0, &task) == 0;
                inFlight.push_back(task);
                ++issued;
            }
            ok = ok && api.Wait(inFlight.front(), kWaitMs) == 0;
            api.Clear(inFlight.front());
            inFlight.pop_front();
            ++done;
        }
        return ok && resultCount.WaitGood(goal);
    });
}
QY_INTERLEAVED(BM_PipelinedReadA)->ArgName("synchronous")->Arg(1)->Arg(0);

void BM_AdviseRate0(benchmark::State& state) {
    Sides sides;
    const DWORD completion = sides.OpenWith(state, CountResult);
    if (completion == 0) return;
    const qy::test::VexaApi& api = sides.api();
    std::uint16_t buffer = 0;
    // A fresh advise per slice, so that it does not run beside the other side's slice; the slice ends with its
    // last counted result, and the advise is stopped after it.
    DWORD task = 0;
    RunInterleaved(
        state, sides.Baseline(),
        [&](int count) {
            const std::size_t goal = resultCount.Good() + static_cast<std::size_t>(count);
            if (api.Advise(sides.item(), 0, FALSE, &buffer, sizeof buffer, completion, 0, &task) != 0) return false;
            return resultCount.WaitGood(goal);
        },
        [&] {
            api.Stop(task);
            api.Wait(task, kWaitMs);
            api.Clear(task);
            task = 0;
        });
}
QY_INTERLEAVED(BM_AdviseRate0);

// --- What a hand-off between threads costs on this machine --------------------------------------------
// The asynchronous-callback lines hand each result from the worker to the callback thread, and the pipelined
// one hands it on from there to the thread waiting in Wait: threads woken per transaction that a master
// calling its library in a loop does not have. This reference runs the libmodbus master on both sides, the
// second handing each result through two threads the same way (each wakes the next and does not wait for
// it), so its ratio is what those wakes alone cost on this machine.
class TwoHops {
public:
    TwoHops() : first_([this] { Pass(0); }), second_([this] { Pass(1); }) {}
    ~TwoHops() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        for (std::condition_variable& woken : woken_) woken.notify_all();
        first_.join();
        second_.join();
    }
    TwoHops(const TwoHops&) = delete;
    TwoHops& operator=(const TwoHops&) = delete;

    void Post() { Hand(0); }

private:
    void Hand(int hop) {
        {
            std::lock_guard lock(mutex_);
            ++posted_[hop];
        }
        woken_[hop].notify_one();
    }
    void Pass(int hop) {
        std::size_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                woken_[hop].wait(lock, [&] { return stop_ || posted_[hop] > seen; });
                if (stop_) return;
                seen = posted_[hop];
            }
            if (hop == 0) Hand(1);
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_[2];
    std::size_t posted_[2]{};
    bool stop_ = false;
    std::thread first_;  // last: they start once the rest is made
    std::thread second_;
};

void BM_HandoffReference(benchmark::State& state) {
    Sides sides;
    if (!sides.Open(state)) return;
    const Slice master = sides.Baseline();
    TwoHops hops;
    RunInterleaved(state, master, [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (!master(1)) return false;
            hops.Post();
        }
        return true;
    });
}
QY_INTERLEAVED(BM_HandoffReference);

// --- Batching of due advises ---------------------------------------------------------------------------
// K advises on single input registers, spread evenly over a span of registers, all at one rate: the frames
// the slave serves per scan against the fewest reads that can cover the span, ceil(span / Max IRegs). Each
// iteration is one scan after the first few. With busy=1 the advises are made while the slave holds a read, so
// they are due together from the first scan on; with busy=0 they are made one by one on an idle line, so
// the first scan goes out as they are made, and they fall into step on the rate's grid within the next
// one or two (twenty advises on neighbouring registers are the goal's case: one read a scan).
constexpr DWORD kScanRateMs = 100;
constexpr int kMaxIRegs = 125;  // the most a read of input registers may carry

using qy::bench::ScanCount;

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
    if (api.CreateAsynchCBCompletion(ScanCount::Record, &completion) != 0) {
        state.SkipWithError("no completion");
        return;
    }
    ScanCount& scanCount = ScanCount::Get();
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
    std::size_t scans = qy::bench::kScansToFallIntoStep;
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
    ->Args({20, 20, 0})
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// --- Cost per operation with many advises parked on the device ------------------------------------------
// One advise at rate 0 on the holding register beside N advises on input registers at an hour's rate, which
// are served once when made and then wait on the device: the rate-0 advise's results per second with
// 10,000 parked against 10 (goal: the same, within the line's noise). Each of its cycles has the device look
// for due advises to merge with it.
constexpr DWORD kParkedRateMs = 3'600'000;
constexpr const char* kParkedRate = "results/s";

void BM_AdviseRate0AmongParked(benchmark::State& state) {
    const auto parked = static_cast<std::size_t>(state.range(0));
    Line line({.holdingRegisters = 16, .inputRegisters = static_cast<int>(parked)});
    Host host;
    if (!host.Open(line.relay.OursPath(), qy::rudlow::test::SettingsText(2, 3, 1000, 1000, 1000, 100, kMaxIRegs))) {
        state.SkipWithError("the server could not be started");
        return;
    }
    const qy::test::VexaApi& api = host.api();
    DWORD parkedCompletion = 0;
    DWORD completion = 0;
    if (api.CreateAsynchCBCompletion(ScanCount::Record, &parkedCompletion) != 0 ||
        api.CreateAsynchCBCompletion(CountResult, &completion) != 0) {
        state.SkipWithError("no completion");
        return;
    }
    ScanCount& scanCount = ScanCount::Get();
    scanCount.Reset(parked);
    std::vector<std::uint16_t> buffers(parked + 1);
    std::vector<DWORD> tasks(parked);
    for (std::size_t i = 0; i < parked; ++i) {
        const DWORD point = host.Point("PLC", "3:" + std::to_string(i), qy::test::kUI2);
        api.Advise(point, kParkedRateMs, FALSE, &buffers[i], 2, parkedCompletion, static_cast<DWORD>(i), &tasks[i]);
    }
    if (!scanCount.WaitAll(1)) {
        state.SkipWithError("the parked advises' first results did not come");
        return;
    }
    DWORD advise = 0;
    std::size_t goal = resultCount.Good();
    api.Advise(host.Item(), 0, FALSE, &buffers[parked], 2, completion, 0, &advise);
    for (auto _ : state) {
        goal += kSlice;
        if (!resultCount.WaitGood(goal)) {
            state.SkipWithError("the rate-0 advise's results did not come");
            break;
        }
    }
    state.counters[kParkedRate] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSlice, benchmark::Counter::kIsRate);
    for (DWORD task : tasks) api.Stop(task);
    api.Stop(advise);
    tasks.push_back(advise);
    for (DWORD task : tasks) {
        api.Wait(task, kWaitMs);
        api.Clear(task);
    }
    api.ReleaseCompletion(completion);
    api.ReleaseCompletion(parkedCompletion);
}
BENCHMARK(BM_AdviseRate0AmongParked)
    ->ArgName("parked")
    ->Arg(10)
    ->Arg(10'000)
    ->Iterations(20)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Prints the interleaved benchmarks' medians once all have run.
class InterleavedReporter : public benchmark::ConsoleReporter {
public:
    InterleavedReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            if (run.counters.contains("ratio")) {
                const std::string& args = run.run_name.args;
                medians_[{run.run_name.function_name, args}] = run.counters;
            }
            if (const auto found = run.counters.find(kParkedRate); found != run.counters.end()) {
                parked_[run.run_name.args] = found->second.value;
            }
        }
    }

    void PrintSummary() const {
        static const std::map<std::string, const char*> goals = {
            {"BM_SyncRead", "goal: extra at most 30 us"},
            {"BM_PipelinedReadA", "goal: ratio 0.95 or more"},
            {"BM_AdviseRate0", "goal: ratio 0.95 or more"},
        };
        for (const auto& [name, counters] : medians_) {
            const auto& [function, args] = name;
            const std::string shown = args.empty() ? function : function + "/" + args;
            if (function == "BM_HandoffReference") {
                std::printf("%s: libmodbus master %.0f transactions/s; the same handing each result through two "
                            "threads %.0f transactions/s; ratio %.3f (what the hand-offs alone cost here)\n",
                            shown.c_str(), counters.at("libmodbus/s").value, counters.at("server/s").value,
                            counters.at("ratio").value);
                continue;
            }
            const auto goal = goals.find(function);
            const std::string note = goal == goals.end() ? "" : std::string(" (") + goal->second + ")";
            std::printf("%s: libmodbus master %.0f transactions/s; server %.0f transactions/s; ratio %.3f; "
                        "extra %.1f us per transaction%s\n",
                        shown.c_str(), counters.at("libmodbus/s").value, counters.at("server/s").value,
                        counters.at("ratio").value, counters.at("extra_us").value, note.c_str());
        }
        const auto few = parked_.find("parked:10");
        const auto many = parked_.find("parked:10000");
        if (few != parked_.end() && many != parked_.end() && few->second > 0) {
            std::printf("BM_AdviseRate0AmongParked: 10 parked %.0f %s; 10000 parked %.0f %s; ratio %.3f "
                        "(goal: 1, within the line's noise)\n",
                        few->second, kParkedRate, many->second, kParkedRate, many->second / few->second);
        }
    }

private:
    std::map<std::pair<std::string, std::string>, benchmark::UserCounters> medians_;  // by function, arguments
    std::map<std::string, double> parked_;  // by the benchmark's arguments
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InterleavedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary();
    return 0;
}
