#pragma once
// The console's report of a benchmark program that compares a figure with a baseline measured in the same
// run: it keeps each benchmark's median rate (or its only run's, with one repetition) of one counter, and
// prints the ratio of two of them at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qy::bench {

class RateReporter : public benchmark::ConsoleReporter {
public:
    explicit RateReporter(std::string counter)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), counter_(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find(counter_);
            if (run.error_occurred || found == run.counters.end()) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.repetitions <= 1) {
                rates_[run.run_name.function_name] = found->second.value;
            }
        }
    }

    // "<baseline label>: <rate> <counter>; <label>: <rate> <counter>; ratio <r><note>", or why not.
    void PrintRatio(const std::string& baseline, const char* baselineLabel, const std::string& measured,
                    const char* measuredLabel, const char* note = "") const {
        const auto base = rates_.find(baseline);
        const auto figure = rates_.find(measured);
        if (base == rates_.end() || figure == rates_.end() || base->second <= 0.0) {
            std::printf("ratio: not available (a benchmark failed or was filtered out)\n");
            return;
        }
        std::printf("%s: %.0f %s; %s: %.0f %s; ratio %.3f%s\n", baselineLabel, base->second, counter_.c_str(),
                    measuredLabel, figure->second, counter_.c_str(), figure->second / base->second, note);
    }

private:
    std::string counter_;
    std::map<std::string, double> rates_;
};

// Sets counter to the benchmark's iterations per second, the rate a RateReporter keeps.
inline void ReportRate(benchmark::State& state, const std::string& counter) {
    state.counters[counter] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs the registered benchmarks with the reporter: false for unrecognised arguments.
inline bool RunWith(RateReporter& reporter, int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// The main of a server benchmark measured against its simulator's floor: runs the benchmarks, then prints the
// server's rate as a ratio of the floor's. 1 for unrecognised arguments.
inline int RunAgainstFloor(int argc, char** argv, const char* rate, const std::string& floor,
                           const std::string& server) {
    RateReporter reporter(rate);
    if (!RunWith(reporter, argc, argv)) return 1;
    reporter.PrintRatio(floor, "simulator floor", server, "server");
    return 0;
}

}  // namespace qy::bench
