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
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(median || run.repetitions <= 1)) continue;
            for (const auto& [name, counter] : run.counters) rates_[name][run.run_name.function_name] = counter.value;
        }
    }

    // "<baseline label>: <rate> <counter>; <label>: <rate> <counter>; ratio <r><note>", or why not.
    void PrintRatio(const std::string& baseline, const char* baselineLabel, const std::string& measured,
                    const char* measuredLabel, const char* note = "") const {
        PrintRatioOf(counter_, baseline, baselineLabel, measured, measuredLabel, note);
    }
    // The same of another counter the benchmarks report.
    void PrintRatioOf(const std::string& counter, const std::string& baseline, const char* baselineLabel,
                      const std::string& measured, const char* measuredLabel, const char* note = "") const {
        const auto rates = rates_.find(counter);
        const auto base = rates != rates_.end() ? rates->second.find(baseline) : std::map<std::string, double>::const_iterator{};
        const auto figure = rates != rates_.end() ? rates->second.find(measured) : std::map<std::string, double>::const_iterator{};
        if (rates == rates_.end() || base == rates->second.end() || figure == rates->second.end() ||
            base->second <= 0.0) {
            std::printf("ratio: not available (a benchmark failed or was filtered out)\n");
            return;
        }
        std::printf("%s: %.0f %s; %s: %.0f %s; ratio %.3f%s\n", baselineLabel, base->second, counter.c_str(),
                    measuredLabel, figure->second, counter.c_str(), figure->second / base->second, note);
    }
    // A counter's value in a benchmark's run (its median), or a negative number without one.
    double Value(const std::string& counter, const std::string& benchmark) const {
        const auto rates = rates_.find(counter);
        if (rates == rates_.end()) return -1.0;
        const auto found = rates->second.find(benchmark);
        return found != rates->second.end() ? found->second : -1.0;
    }

private:
    std::string counter_;
    std::map<std::string, std::map<std::string, double>> rates_;  // counter -> benchmark -> value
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
